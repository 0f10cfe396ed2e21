// A second process for the lock tests.
//   qv_db_lock_tool hold <file>   takes the exclusive lock, prints "locked", waits to be stopped
//   qv_db_lock_tool probe <file>  tries one write at once, prints "busy" or "free"
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

int usage() {
  std::fprintf(stderr, "usage: qv_db_lock_tool hold|probe <file>\n");
  return 2;
}

int hold(sqlite3* db) {
  if (sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    std::printf("failed: %s\n", sqlite3_errmsg(db));
    return 1;
  }
  std::printf("locked\n");
  std::fflush(stdout);
  for (;;) pause();  // until stopped by a signal; the system drops the lock
}

int probe(sqlite3* db) {
  sqlite3_busy_timeout(db, 0);
  const int rc =
      sqlite3_exec(db, "BEGIN IMMEDIATE; CREATE TABLE qv_lock_probe (x); ROLLBACK;", nullptr, nullptr, nullptr);
  const bool busy = (rc & 0xFF) == SQLITE_BUSY;
  if (rc != SQLITE_OK && !busy) {
    std::printf("failed: %s\n", sqlite3_errmsg(db));
    return 1;
  }
  std::printf(busy ? "busy\n" : "free\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return usage();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    std::printf("failed: cannot open %s\n", argv[2]);
    return 1;
  }
  sqlite3_extended_result_codes(db, 1);
  int result = 2;
  if (std::strcmp(argv[1], "hold") == 0) {
    result = hold(db);
  } else if (std::strcmp(argv[1], "probe") == 0) {
    result = probe(db);
  } else {
    result = usage();
  }
  sqlite3_close(db);
  return result;
}
