#pragma once

namespace flycar::test {

// A disk that fills up on cue, under every SQLite database this process opens while the object
// lives (it is SQLite's default file layer meanwhile; one at a time). It counts the write points
// (each write, truncate and flush of a database, its write-ahead log or journal) and, once armed,
// fails the chosen one and every one after it as a full disk does (until disarmed), or that one
// only. The files of a store's last good copy (".bak") are left out: a worker writes them at a
// moment of its own.
class FailingDisk {
 public:
  FailingDisk();
  ~FailingDisk();
  FailingDisk(const FailingDisk&) = delete;
  FailingDisk& operator=(const FailingDisk&) = delete;

  // From the nth write point counted from now (1 = the next one) every write point fails.
  void FailFrom(int n);
  // Only the nth write point counted from now fails (a passing fault); the rest go through.
  void FailOnce(int n);
  // The disk has room again; the count starts over.
  void Disarm();
  // Write points since the last FailFrom or Disarm, failed ones included.
  int writePoints() const;
  // Write points that failed since the last FailFrom or Disarm.
  int failures() const;
};

}  // namespace flycar::test
