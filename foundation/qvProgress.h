#pragma once

#include <foundation/qvExceptions.h>
#include <platform/rtl/CriticalSection.h>
#include <platform/rtl/Format.h>
#include <platform/rtl/TObject.h>

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TStringList;
class TqvProgress;

QV_DECLARE_EXCEPTION(EqvProgress, EqvException)

using TqvProgressNotify = std::function<void(TqvProgress* aProgress)>;

// Progress shared between long operations and whoever watches them: a stack
// of status lines (item 0 the newest), a stack of numeric ranges (item 0 the
// innermost), a cancel flag and a change callback. Safe to use from any
// thread; every operation holds one recursive lock, and the callback runs
// inside it on the thread that made the change.
//
// With a file name it also keeps <folder>progress.xml up to date for an
// outside observer: written at every push and PopRange, and by a timer thread
// every 500 ms (a timer write is skipped while another thread holds the lock).
// With an empty file name there is no file and no thread.
class TqvProgress : public TObject {
public:
  TqvProgress(const QString& aName, const QString& aFileName);
  // Stops the timer thread, then leaves "Session logged out" as the only
  // status in the file.
  ~TqvProgress() override;
  TqvProgress(const TqvProgress&) = delete;
  TqvProgress& operator=(const TqvProgress&) = delete;

  QString ClassName() const override { return QStringLiteral("TqvProgress"); }

  const QString& Name() const { return FName; }
  QString FileName() const;
  // aFolder ends with "/"; the file is aFolder + "progress.xml". An empty
  // value changes nothing. Deletes an existing file, writes it once and
  // (re)starts the timer thread.
  void SetFileName(const QString& aFolder);
  void SetOnProgressChange(TqvProgressNotify aHandler);
  // The handler now set, so that a borrower can put it back.
  TqvProgressNotify OnProgressChange() const;
  // How often the timer thread writes (500 ms); takes effect when the thread
  // next starts. For tests.
  void SetWriteInterval(int aMilliseconds);

  void PushStatus(const QString& aStatus);
  void PushStatusFmt(const QString& aStatus, FormatArgs aArgs);
  // Raises EqvProgress "PopStatus" (the list's index error inside) when empty.
  QString PopStatus();
  // Replaces the top line when there is one; notifies; does not write.
  void SetStatus(const QString& aStatus);
  void SetStatusFmt(const QString& aStatus, FormatArgs aArgs);
  // The top line; empty when none.
  QString Status() const;
  // The innermost range's text (as pushed, or as SetStatusAndCurrentValue
  // last set it); empty without a range.
  QString RangeStatus() const;
  // All lines, top first, as comma-delimited text.
  QString StatusList() const;

  void PushRange(const QString& aStatus, double aStartValue, double aEndValue, double aCurrentValue);
  // Start 1, end 100, current 1.
  void PushRange(const QString& aStatus);
  // The top range text; raises EqvProgress "PopRange" around "Nothing on the
  // progress stack" when empty.
  QString PopRange();

  // The top range; without one they read 0, 100 and 0 and writing does
  // nothing. Writing notifies but does not write the file.
  double StartValue() const;
  void SetStartValue(double aValue);
  double EndValue() const;
  void SetEndValue(double aValue);
  double CurrentValue() const;
  void SetCurrentValue(double aValue);
  void SetStatusAndCurrentValue(const QString& aStatus, double aValue);
  void IncCurValue(double aAmount);
  // Current becomes 75 when at most 50, else 25 (a busy indicator).
  void RangeToggle();
  // End - start of the top range; 0 without one.
  double Range() const;
  // 0 without a range or when end - start <= 0.
  double PercentDone() const;
  double PercentToGo() const { return 100.0 - PercentDone(); }
  // "%.1f%" of every range strictly between 0 and 100 per cent, outermost
  // first, comma-delimited.
  QString RangeList() const;
  int RangeCount() const;

  bool Cancelled() const;
  // Notifies.
  void SetCancelled(bool aValue);

  // (current - start) / (end - start) * 100; 0 when end - start <= 0.
  static double PercentComplete(double aStart, double aEnd, double aCurrent);

  // Writes the file from the two stacks (top first): the texts XML-escaped,
  // numbers with "." as decimal point, UTF-8 without a byte-order mark,
  // replaced atomically. A failed save is ignored; does nothing while a write
  // is running on this thread.
  void WriteToFile(const TStringList& aStatus, const TStringList& aRanges, const QString& aFileName);

  // A range text: "status",start,end,current (numbers with "."), a double
  // quotation mark of the status doubled.
  static QString RangeToString(const QString& aStatus, double aStart, double aEnd, double aCurrent);
  static void StringToRange(const QString& aText, QString& aStatus, double& aStart, double& aEnd,
                            double& aCurrent);

private:
  bool ReadTop(QString& aStatus, double& aStart, double& aEnd, double& aCurrent) const;
  // The innermost range's values under the lock; 0..100 at 0 when no range is open.
  struct TTopValues {
    double Start = 0, End = 100, Current = 0;
  };
  TTopValues TopValues() const;
  void WriteTop(const QString& aStatus, double aStart, double aEnd, double aCurrent);
  void Notify();
  void TriggerWrite();
  void StartThreadTimer();
  void StopThreadTimer();

  mutable TCriticalSection mCS;
  bool mWriting = false;
  TqvProgressNotify FOnProgressChange;
  QString FFileName;
  QString FName;
  std::unique_ptr<TStringList> FStatus;
  std::unique_ptr<TStringList> FRanges;
  bool FCancelled = false;

  // Timer thread.
  std::thread mThread;
  std::mutex mThreadMutex;
  std::condition_variable mThreadWake;
  bool mThreadStop = false;
  int mInterval = 500;
};
