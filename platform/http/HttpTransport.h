#pragma once

#include <QString>

// The HTTP layer's transport (libcurl and the two dozen libraries it pulls
// in) lives in a module of its own, QvDlls/libqvHttpTransport.so beside the
// programs, loaded on the first request: a program pays for it only once it
// talks HTTP. A program that will talk HTTP soon calls PreloadTransport as
// early as it can, so the loading runs beside its other start-up work.

namespace http {

// Starts loading the transport module on a worker thread of the global
// thread pool and returns at once; the first request then waits for that
// loading instead of starting its own. A failed preload is silent: the
// request that needs the module loads it again and raises the error.
void PreloadTransport();

// Where the module is looked for: QVPRISM_HTTP_MODULE when set (a file),
// else QvDlls/libqvHttpTransport.so in the folder of the running program.
QString TransportModulePath();

// Whether the transport module has been loaded in this process.
bool TransportLoaded();

// Loads the module at aPath (once per process and path; the loader keeps
// it) and checks its interface. Raises EHttpError naming aPath when the file
// is missing, cannot be loaded, or is not this build's transport module.
// Performing requests needs none of this: Perform loads the module itself.
void CheckTransportModule(const QString& aPath);

}  // namespace http
