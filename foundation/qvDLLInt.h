#pragma once

#include <foundation/qvExceptions.h>
#include <platform/rtl/TObject.h>

#include <QString>
#include <QStringList>

QV_DECLARE_EXCEPTION(EqvDLLInt, EqvException)

// A shared library of the suite bound at run time: found in a fixed search
// order, version-checked, loaded by absolute path with dlopen and its entry
// points bound with dlsym (LoadProcs of the subclass).
//
// States: empty (no module; every procedure reference is null) and loaded
// (module open, references bound). Initialize moves from empty to loaded or
// raises and stays empty; only the destructor unloads.
class TqvDLLInt : public TObject {
public:
  TqvDLLInt() = default;
  // Unloads the module. A subclass clears its references in its own
  // destructor.
  ~TqvDLLInt() override;
  TqvDLLInt(const TqvDLLInt&) = delete;
  TqvDLLInt& operator=(const TqvDLLInt&) = delete;

  // Tries the candidates of CandidatePaths(aPath) in order and loads the
  // first that exists, is writable by no other user (nor is its folder),
  // carries aRequiredVersion (any version when empty; a file whose version
  // cannot be read counts as another version) and binds (a module whose
  // LoadProcs fails is unloaded and the search goes on). Relative candidates
  // are never loaded; one that dlopen refuses is skipped too. Raises
  // EqvDLLInt when a module is already loaded or when no candidate was
  // accepted (after an information event naming the candidates; the last
  // dlopen failure, if any, is the error's prior exception).
  virtual void Initialize(const QString& aPath, const QString& aRequiredVersion);
  virtual bool ReadyForUse() const { return FHandle != nullptr; }
  // The full path of the loaded file (empty when none).
  QString DLLPath() const { return FDLLPath; }

  // For the file name N of aPath: aPath; the program folder + "/" + N; the
  // program folder + "/QvDlls/" + N; the folder of aPath + "/QvDlls/" + N;
  // the suite's "Common" program-files folder + "/" + N.
  static QStringList CandidatePaths(const QString& aPath);
  // True when other users can replace the file or folder (mode bits and
  // owner; a user's private group counts as the user). Also true when the
  // path cannot be examined.
  static bool WritableByOthers(const QString& aPath);

  // The folder taken as the program's folder (default: the running
  // program's); an empty text restores the default.
  static void SetProgramFolderForTesting(const QString& aFolder);

  QString ClassName() const override { return QStringLiteral("TqvDLLInt"); }

protected:
  virtual void ClearProcs() = 0;
  // Binds every entry point; raises a descendant of EqvDLLInt naming the
  // first that is missing.
  virtual void LoadProcs() = 0;
  // dlsym on the loaded module; nullptr when missing.
  void* GetProcAddress(const char* aName) const;

  void* FHandle = nullptr;
  QString FDLLPath;

private:
  void LoadDLL(const QString& aPath);
  void FreeDLL();
};

// Records aDirectory as the folder of the library being loaded (empty: none)
// and answers true when it is empty or an existing folder. Loading is always
// by absolute path and a library's own dependencies come from the system's
// library folders, so nothing is ever searched in this folder.
bool qvSetDllDirectory(const QString& aDirectory);
QString qvDllDirectory();
