// Linked into the test programs whose PostgreSQL sessions are pooled
// (OdbcTestEnv.h, TPooling::On). The driver manager (unixODBC 2.3.11) opens
// two character-set converters for each connection it is asked to open, and
// when it hands that connection a pooled session it takes the session's
// converters in their place without closing its own: each reuse of a pooled
// session loses about 32 KB. The leak checker passes over allocations made
// under iconv_open; the suite's own code never calls it.

extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() { return "leak:iconv_open\n"; }
