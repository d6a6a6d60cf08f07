// `exprcalc --lookups` on a lookups file holding one lookup of a 40 MB text
// (the lookup becomes a constant whose name is built from that text)
// against libxml2 parsing the same file (xmlReadFile), measured in the same
// run. Each round runs both in child processes, alternating, so both see the
// same machine load; the wall time and the peak resident set (ru_maxrss of
// the child) are taken per run. Printed: the medians, their ratio, and each
// side's peak memory against the file's size. A baseline run of exprcalc
// without the file shows what the program itself takes.
//
// Usage: lookups_bench [megabytes] [rounds]   (defaults 40 and 5)

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct TRun {
  double Seconds = 0;
  double PeakMb = 0;
  int Status = 0;
};

// Runs aChild in a forked process; its wall time, peak resident set and
// exit status.
template <class F>
TRun InChild(F aChild) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::_exit(aChild());
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  TRun run;
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.PeakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  return run;
}

TRun Exprcalc(const std::string& aProgram, const std::string& aLookups) {
  return InChild([&] {
    if (!std::freopen("/dev/null", "w", stdout)) return 126;
    if (aLookups.empty())
      ::execl(aProgram.c_str(), aProgram.c_str(), "1", static_cast<char*>(nullptr));
    else
      ::execl(aProgram.c_str(), aProgram.c_str(), "--lookups", aLookups.c_str(), "1", static_cast<char*>(nullptr));
    return 127;
  });
}

TRun Libxml2(const std::string& aFile) {
  return InChild([&] {
    xmlDocPtr doc = xmlReadFile(aFile.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
    if (!doc) return 1;
    xmlFreeDoc(doc);
    return 0;
  });
}

double Median(std::vector<double> aValues) {
  std::sort(aValues.begin(), aValues.end());
  return aValues[aValues.size() / 2];
}

// A lookups file as the server sends them, holding one lookup whose text is
// aBytes long: words and blanks, as a long description would be.
void WriteLookups(const std::string& aFile, std::size_t aBytes) {
  std::ofstream out(aFile, std::ios::binary);
  out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<qvroot>\n  <Lookups>\n"
      << "    <Item><DB/><Table/><Field>Narrative</Field><Value>1</Value><Lookup>";
  const std::string words = "Rear end collision at the intersection / ramp-exit ";
  std::string chunk;
  while (chunk.size() < (1u << 20)) chunk += words;
  for (std::size_t written = 0; written < aBytes; written += chunk.size())
    out.write(chunk.data(), static_cast<std::streamsize>(std::min(chunk.size(), aBytes - written)));
  out << "</Lookup></Item>\n  </Lookups>\n</qvroot>\n";
}

}  // namespace

int main(int aArgc, char** aArgv) {
  const std::size_t megabytes = aArgc > 1 ? std::strtoul(aArgv[1], nullptr, 10) : 40;
  const int rounds = aArgc > 2 ? std::atoi(aArgv[2]) : 5;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string exprcalc = (self.parent_path() / "exprcalc").string();
  if (!std::filesystem::exists(exprcalc)) {
    std::fprintf(stderr, "lookups_bench: %s not found (build exprcalc)\n", exprcalc.c_str());
    return 2;
  }
  const char* temp = std::getenv("TMPDIR");
  const std::filesystem::path folder =
      std::filesystem::path(temp && *temp ? temp : "/tmp") / ("lookups_bench." + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "lookups.xml").string();
  WriteLookups(file, megabytes << 20);
  const double fileMb = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);

  xmlInitParser();
  std::vector<double> ours, theirs, oursPeak, theirsPeak;
  const TRun bare = Exprcalc(exprcalc, std::string());
  for (int round = 0; round < rounds; ++round) {
    const TRun a = Exprcalc(exprcalc, file);
    const TRun b = Libxml2(file);
    if (a.Status != 0 || b.Status != 0) {
      std::fprintf(stderr, "lookups_bench: a run failed (exprcalc %d, libxml2 %d)\n", a.Status, b.Status);
      std::filesystem::remove_all(folder);
      return 1;
    }
    ours.push_back(a.Seconds);
    theirs.push_back(b.Seconds);
    oursPeak.push_back(a.PeakMb);
    theirsPeak.push_back(b.PeakMb);
  }
  std::filesystem::remove_all(folder);

  const double ourTime = Median(ours), theirTime = Median(theirs);
  const double ourPeak = *std::max_element(oursPeak.begin(), oursPeak.end());
  const double theirPeak = *std::max_element(theirsPeak.begin(), theirsPeak.end());
  std::printf("lookups file: one lookup of %zu MiB text (%.1f MiB file), %d rounds\n", megabytes, fileMb, rounds);
  std::printf("%-34s %10s %14s %16s\n", "", "median s", "peak RSS MiB", "peak / file size");
  std::printf("%-34s %10.3f %14.1f %16s\n", "exprcalc without lookups", bare.Seconds, bare.PeakMb, "");
  std::printf("%-34s %10.3f %14.1f %16.1f\n", "exprcalc --lookups (ours)", ourTime, ourPeak, ourPeak / fileMb);
  std::printf("%-34s %10.3f %14.1f %16.1f\n", "libxml2 xmlReadFile (anchor)", theirTime, theirPeak,
              theirPeak / fileMb);
  std::printf("ratio ours / libxml2: time %.2f, peak memory %.2f\n", ourTime / theirTime, ourPeak / theirPeak);
  return 0;
}
