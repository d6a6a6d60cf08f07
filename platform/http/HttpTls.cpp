/*
 * Answers whether the libcurl linked here was built with a TLS backend.
 */
#include <platform/http/HttpTls.h>

#include <curl/curl.h>

namespace http {

bool HasTlsBackend() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  // A null version record counts as no TLS.
  return info && (info->features & CURL_VERSION_SSL) != 0;
}

}  // namespace http
