// Design note: the progress object.
//
// State: two stacks of texts (status lines, range texts; item 0 is the top),
// the cancel flag, the file name and the timer thread. One recursive lock
// (mCS) guards all of it; every public operation holds it throughout, so the
// callback and the file write of a push run inside the lock on the pushing
// thread.
//
// File: with a file name, pushes and PopRange write the file at once, and the
// timer thread writes it every interval, but only when it gets the lock
// without waiting, so it never delays a worker. mWriting keeps a write from
// starting inside another on the same thread (a callback that pushes).
//
// Shutdown: the destructor holds the lock while it stops the timer thread
// (whose writes then fail to get the lock and are skipped), so no write
// happens after the last "Session logged out" write.

#include "qvProgress.h"

#include "qvDateTime.h"
#include "qvMathCalc.h"

#include <platform/rtl/DateFormat.h>
#include <platform/rtl/FloatConv.h>
#include <platform/rtl/StringList.h>

#include <QDebug>
#include <QFile>

#include <chrono>

#include <pthread.h>

namespace {

// Range texts and the file always use "." as the decimal point: a comma
// would split a range text into the wrong items.
const TFormatSettings& Invariant() {
  static const TFormatSettings settings = TFormatSettings::US();
  return settings;
}

}  // namespace

TqvProgress::TqvProgress(const QString& aName, const QString& aFileName)
    : FName(aName), FStatus(std::make_unique<TStringList>()), FRanges(std::make_unique<TStringList>()) {
  SetFileName(aFileName);
}

TqvProgress::~TqvProgress() {
  TCriticalSectionGuard lock(mCS);
  StopThreadTimer();
  try {
    Notify();
    FStatus->Clear();
    FRanges->Clear();
    PushStatus(QStringLiteral("Session logged out"));
    TriggerWrite();
  } catch (const std::exception& e) {
    qWarning("TqvProgress.Destroy: %s", qUtf8Printable(ExceptionMessage(e)));
  }
  FFileName.clear();
}

QString TqvProgress::FileName() const {
  TCriticalSectionGuard lock(mCS);
  return FFileName;
}

void TqvProgress::SetFileName(const QString& aFolder) {
  TCriticalSectionGuard lock(mCS);
  if (aFolder.isEmpty()) return;
  FFileName = aFolder + QStringLiteral("progress.xml");
  QFile::remove(FFileName);
  TriggerWrite();
  StartThreadTimer();
}

void TqvProgress::SetOnProgressChange(TqvProgressNotify aHandler) {
  TCriticalSectionGuard lock(mCS);
  FOnProgressChange = std::move(aHandler);
}

TqvProgressNotify TqvProgress::OnProgressChange() const {
  TCriticalSectionGuard lock(mCS);
  return FOnProgressChange;
}

void TqvProgress::SetWriteInterval(int aMilliseconds) {
  TCriticalSectionGuard lock(mCS);
  mInterval = aMilliseconds;
}

void TqvProgress::Notify() {
  if (FOnProgressChange) FOnProgressChange(this);
}

void TqvProgress::PushStatus(const QString& aStatus) {
  TCriticalSectionGuard lock(mCS);
  FStatus->Insert(0, aStatus);
  Notify();
  TriggerWrite();
}

void TqvProgress::PushStatusFmt(const QString& aStatus, FormatArgs aArgs) {
  PushStatus(Format(aStatus, aArgs));
}

QString TqvProgress::PopStatus() {
  TCriticalSectionGuard lock(mCS);
  QString top;
  try {
    top = FStatus->Strings(0);
    FStatus->Delete(0);
  } catch (const std::exception& e) {
    throw EqvProgress(QStringLiteral("PopStatus"), &e);
  }
  Notify();
  return top;
}

void TqvProgress::SetStatus(const QString& aStatus) {
  TCriticalSectionGuard lock(mCS);
  if (FStatus->Count() > 0) FStatus->SetStrings(0, aStatus);
  Notify();
}

void TqvProgress::SetStatusFmt(const QString& aStatus, FormatArgs aArgs) {
  SetStatus(Format(aStatus, aArgs));
}

QString TqvProgress::Status() const {
  TCriticalSectionGuard lock(mCS);
  return FStatus->Count() > 0 ? FStatus->Strings(0) : QString();
}

QString TqvProgress::RangeStatus() const {
  TCriticalSectionGuard lock(mCS);
  QString status;
  double start = 0, end = 0, current = 0;
  return ReadTop(status, start, end, current) ? status : QString();
}

QString TqvProgress::StatusList() const {
  TCriticalSectionGuard lock(mCS);
  return FStatus->CommaText();
}

QString TqvProgress::RangeToString(const QString& aStatus, double aStart, double aEnd, double aCurrent) {
  // A double quotation mark of the status is doubled, as comma-delimited
  // text quotes it: left single, it would end the status there, and the
  // rest of the status would be read as the numbers ("Autoprocessing "1
  // match" ints" read back as a range from 1 to 0, always 0 % done).
  return Format(QStringLiteral("\"%s\",%g,%g,%g"),
                {QString(aStatus).replace(u'"', QStringLiteral("\"\"")), aStart, aEnd, aCurrent}, Invariant());
}

void TqvProgress::StringToRange(const QString& aText, QString& aStatus, double& aStart, double& aEnd,
                                double& aCurrent) {
  TStringList items;
  items.SetCommaText(aText);
  const auto item = [&items](int aIndex) { return aIndex < items.Count() ? items.Strings(aIndex) : QString(); };
  aStatus = item(0);
  aStart = StrToFloatDef(item(1), 0.0, Invariant());
  aEnd = StrToFloatDef(item(2), 0.0, Invariant());
  aCurrent = StrToFloatDef(item(3), 0.0, Invariant());
}

void TqvProgress::PushRange(const QString& aStatus, double aStartValue, double aEndValue,
                            double aCurrentValue) {
  TCriticalSectionGuard lock(mCS);
  FRanges->Insert(0, RangeToString(aStatus, aStartValue, aEndValue, aCurrentValue));
  Notify();
  TriggerWrite();
}

void TqvProgress::PushRange(const QString& aStatus) { PushRange(aStatus, 1.0, 100.0, 1.0); }

QString TqvProgress::PopRange() {
  TCriticalSectionGuard lock(mCS);
  QString top;
  try {
    if (FRanges->Count() == 0) throw EqvProgress(QStringLiteral("Nothing on the progress stack"));
    top = FRanges->Strings(0);
    FRanges->Delete(0);
  } catch (const std::exception& e) {
    throw EqvProgress(QStringLiteral("PopRange"), &e);
  }
  Notify();
  TriggerWrite();
  return top;
}

bool TqvProgress::ReadTop(QString& aStatus, double& aStart, double& aEnd, double& aCurrent) const {
  if (FRanges->Count() == 0) return false;
  StringToRange(FRanges->Strings(0), aStatus, aStart, aEnd, aCurrent);
  return true;
}

void TqvProgress::WriteTop(const QString& aStatus, double aStart, double aEnd, double aCurrent) {
  FRanges->SetStrings(0, RangeToString(aStatus, aStart, aEnd, aCurrent));
  Notify();
}

TqvProgress::TTopValues TqvProgress::TopValues() const {
  TCriticalSectionGuard lock(mCS);
  QString status;
  TTopValues values;
  ReadTop(status, values.Start, values.End, values.Current);
  return values;
}

double TqvProgress::StartValue() const { return TopValues().Start; }

double TqvProgress::EndValue() const { return TopValues().End; }

double TqvProgress::CurrentValue() const { return TopValues().Current; }

void TqvProgress::SetStartValue(double aValue) {
  TCriticalSectionGuard lock(mCS);
  QString status;
  double start, end, current;
  if (ReadTop(status, start, end, current)) WriteTop(status, aValue, end, current);
}

void TqvProgress::SetEndValue(double aValue) {
  TCriticalSectionGuard lock(mCS);
  QString status;
  double start, end, current;
  if (ReadTop(status, start, end, current)) WriteTop(status, start, aValue, current);
}

void TqvProgress::SetCurrentValue(double aValue) {
  TCriticalSectionGuard lock(mCS);
  QString status;
  double start, end, current;
  if (ReadTop(status, start, end, current)) WriteTop(status, start, end, aValue);
}

void TqvProgress::SetStatusAndCurrentValue(const QString& aStatus, double aValue) {
  TCriticalSectionGuard lock(mCS);
  QString status;
  double start, end, current;
  if (ReadTop(status, start, end, current)) WriteTop(aStatus, start, end, aValue);
}

void TqvProgress::IncCurValue(double aAmount) {
  TCriticalSectionGuard lock(mCS);
  QString status;
  double start, end, current;
  if (ReadTop(status, start, end, current)) WriteTop(status, start, end, current + aAmount);
}

void TqvProgress::RangeToggle() {
  TCriticalSectionGuard lock(mCS);
  QString status;
  double start, end, current;
  if (ReadTop(status, start, end, current)) WriteTop(status, start, end, current <= 50.0 ? 75.0 : 25.0);
}

double TqvProgress::Range() const {
  TCriticalSectionGuard lock(mCS);
  QString status;
  double start = 0, end = 0, current = 0;
  return ReadTop(status, start, end, current) ? end - start : 0.0;
}

double TqvProgress::PercentDone() const {
  TCriticalSectionGuard lock(mCS);
  QString status;
  double start = 0, end = 0, current = 0;
  return ReadTop(status, start, end, current) ? PercentComplete(start, end, current) : 0.0;
}

QString TqvProgress::RangeList() const {
  TCriticalSectionGuard lock(mCS);
  TStringList list;
  for (int i = FRanges->Count() - 1; i >= 0; --i) {
    QString status;
    double start, end, current;
    StringToRange(FRanges->Strings(i), status, start, end, current);
    const double percent = PercentComplete(start, end, current);
    if (NearZero(percent, 1e-13) || NearZero(percent - 100.0, 1e-13)) continue;
    list.Add(Format(QStringLiteral("%.1f%%"), {percent}));
  }
  return list.CommaText();
}

int TqvProgress::RangeCount() const {
  TCriticalSectionGuard lock(mCS);
  return FRanges->Count();
}

bool TqvProgress::Cancelled() const {
  TCriticalSectionGuard lock(mCS);
  return FCancelled;
}

void TqvProgress::SetCancelled(bool aValue) {
  TCriticalSectionGuard lock(mCS);
  FCancelled = aValue;
  Notify();
}

double TqvProgress::PercentComplete(double aStart, double aEnd, double aCurrent) {
  const double range = aEnd - aStart;
  return range <= 0.0 ? 0.0 : (aCurrent - aStart) / range * 100.0;
}

void TqvProgress::TriggerWrite() {
  if (!mCS.TryEnter()) return;
  struct Leave {
    TCriticalSection& Section;
    ~Leave() { Section.Release(); }
  } leave{mCS};
  if (FFileName.isEmpty()) return;
  try {
    TStringList status;
    TStringList ranges;
    status.AddStrings(*FStatus);
    ranges.AddStrings(*FRanges);
    WriteToFile(status, ranges, FFileName);
  } catch (const std::exception& e) {
    qDebug("TriggerWrite %s", qUtf8Printable(ExceptionMessage(e)));
  }
}

void TqvProgress::WriteToFile(const TStringList& aStatus, const TStringList& aRanges,
                              const QString& aFileName) {
  if (mWriting) return;
  mWriting = true;
  struct Clear {
    bool& Flag;
    ~Clear() { Flag = false; }
  } clear{mWriting};
  try {
    TStringList lines;
    lines.Add(QStringLiteral("<qvroot>"));
    if (aStatus.Count() == 0 && aRanges.Count() == 0) {
      lines.Add(Format(QStringLiteral("<StatusList><Status><Index>1</Index><Text>Ready - %s GMT</Text>"
                                      "</Status></StatusList>"),
                       {EscapeXML(FormatDateTime(QStringLiteral("ddd hh:nn:ss"), qvNowGMT()))}));
    }
    if (aStatus.Count() > 0) {
      lines.Add(QStringLiteral("<StatusList>"));
      for (int i = aStatus.Count() - 1, index = 1; i >= 0; --i, ++index) {
        lines.Add(QStringLiteral("<Status>"));
        lines.Add(Format(QStringLiteral(" <Index>%d</Index>"), {index}));
        lines.Add(Format(QStringLiteral(" <Text>%s</Text>"), {EscapeXML(aStatus.Strings(i))}));
        lines.Add(QStringLiteral("</Status>"));
      }
      lines.Add(QStringLiteral("</StatusList>"));
    }
    if (aRanges.Count() > 0) {
      lines.Add(QStringLiteral("<Ranges>"));
      for (int i = aRanges.Count() - 1, index = 1; i >= 0; --i, ++index) {
        QString status;
        double start, end, current;
        StringToRange(aRanges.Strings(i), status, start, end, current);
        lines.Add(QStringLiteral("<Range>"));
        lines.Add(Format(QStringLiteral(" <Index>%d</Index>"), {index}));
        lines.Add(Format(QStringLiteral(" <Text>%s</Text>"), {EscapeXML(status)}));
        lines.Add(Format(QStringLiteral(" <Start>%g</Start>"), {start}, Invariant()));
        lines.Add(Format(QStringLiteral(" <End>%g</End>"), {end}, Invariant()));
        lines.Add(Format(QStringLiteral(" <Current>%g</Current>"), {current}, Invariant()));
        lines.Add(Format(QStringLiteral(" <Percent>%0.2g</Percent>"),
                         {PercentComplete(start, end, current)}, Invariant()));
        lines.Add(QStringLiteral("</Range>"));
      }
      lines.Add(QStringLiteral("</Ranges>"));
    }
    lines.Add(QStringLiteral("</qvroot>"));
    lines.SetWriteBOM(false);
    try {
      lines.SaveToFile(aFileName, TEncoding::UTF8);
    } catch (const std::exception&) {
      // An observer file that cannot be written must not stop the work.
    }
  } catch (const std::exception& e) {
    throw EqvProgress(QStringLiteral("WriteToFile"), &e);
  }
}

void TqvProgress::StartThreadTimer() {
  StopThreadTimer();
  if (FFileName.isEmpty()) return;
  mThreadStop = false;
  const auto interval = std::chrono::milliseconds(mInterval);
  mThread = std::thread([this, interval] {
    std::unique_lock<std::mutex> wait(mThreadMutex);
    while (!mThreadWake.wait_for(wait, interval, [this] { return mThreadStop; })) {
      wait.unlock();
      TriggerWrite();
      wait.lock();
    }
  });
  const QByteArray name = (QStringLiteral("QvProgress ") + FName).left(15).toUtf8();
  pthread_setname_np(mThread.native_handle(), name.constData());
}

void TqvProgress::StopThreadTimer() {
  if (!mThread.joinable()) return;
  {
    std::lock_guard<std::mutex> guard(mThreadMutex);
    mThreadStop = true;
  }
  mThreadWake.notify_all();
  mThread.join();
}
