/*
 * Tests TRegistry, a store of keys and typed values kept as one XML file per hive under the folder
 * named by QVPRISM_REGISTRY_ROOT. Each test drives one or more TRegistry objects through OpenKey,
 * the Write and Read calls and DeleteKey. It then checks both what comes back and what lands on
 * disk, using RegistryHiveFile and stat. Failures show either as a false return with LastError set
 * or as an ERegistryException, whose text MessageOf captures. SetRegistryFaultHookForTesting
 * throws at the "write" step to simulate a hive that cannot be replaced, and the last test reaches
 * the hive tree directly through UpdateRegistryHive and ReadRegistryHive.
 */
#include <platform/registry/Registry.h>

#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

#include <sys/stat.h>

#include <tests/support/QtPrinters.h>

namespace {

// Every test gets its own registry root, so hive files start empty.
class Registry : public ::testing::Test {
protected:
  void SetUp() override {
    // The overwrite flag of 1 matters: earlier tests point the variable at other folders, and
    // without it their value would survive into this test.
    mRoot = testenv::NewFolder(QStringLiteral("registry"));
    ::setenv("QVPRISM_REGISTRY_ROOT", QFile::encodeName(mRoot).constData(), 1);
  }

  // An unreadable or missing file yields an empty array instead of failing, so callers can compare
  // contents even before a hive exists.
  static QByteArray ReadFile(const QString& aName) {
    QFile file(aName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // ASSERT_TRUE in a void helper only returns from the helper; Truncate drops any earlier content.
  static void WriteFile(const QString& aName, const QByteArray& aBytes) {
    QFile file(aName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(aBytes);
  }

  // Only ERegistryException is caught; any other exception passes out and fails the test. The
  // sentinel text makes EXPECT_EQ print a readable mismatch when nothing was thrown.
  static QString MessageOf(const std::function<void()>& aAction) {
    try {
      aAction();
    } catch (const ERegistryException& e) {
      return e.Message();
    }
    return QStringLiteral("(nothing raised)");
  }

  // The folder SetUp made the registry root; HivesAreSeparateFiles compares hive paths against it.
  QString mRoot;
};

// Values must come back exactly, whatever characters they hold: XML alone
// would turn a carriage return into a line feed and cannot carry U+0001.
TEST_F(Registry, StringValuesRoundTripExactly) {
  // Each case name doubles as the value name, so names stay plain ASCII while the texts carry the
  // hard characters.
  const struct {
    const char* name;
    QString text;
  } cases[] = {
      {"empty", QString()},
      {"blanks kept", QStringLiteral("  two sides  ")},
      {"markup", QStringLiteral("<a href=\"x\">&amp;</a> ]]> 'q'")},
      {"line breaks", QStringLiteral("one\r\ntwo\rthree\nfour\tfive")},
      {"control character", QStringLiteral("bell") + QChar(7) + QChar(1)},
      {"embedded NUL", QStringLiteral("a") + QChar(0) + QStringLiteral("b")},
      {"lone surrogate", QStringLiteral("x") + QChar(0xD800)},
      {"beyond the BMP", QString::fromUtf8("caf\xC3\xA9 \xF0\x9F\x9A\x97")},
      {"percent", QStringLiteral("%SystemRoot%\\system32")},
  };
  {
    // The writer lives in its own scope so it is gone before the hive file is copied; the leading
    // backslash makes the path absolute and true creates missing keys.
    TRegistry writer;
    ASSERT_TRUE(writer.OpenKey(QStringLiteral("\\Software\\Test"), true));
    for (const auto& c : cases) writer.WriteString(QString::fromLatin1(c.name), c.text);
  }
  // Read back from the bytes written, parsed afresh by a store that has never
  // seen them (this process's cache would hand back what was meant, not
  // what was written): the file goes to a new registry root.
  const QString fresh = testenv::NewFolder(QStringLiteral("fresh-store"));
  // The copy must be named HKEY_CURRENT_USER.xml, the name RegistryHiveFile gives that hive under
  // a root, as HivesAreSeparateFiles checks.
  ASSERT_TRUE(QFile::copy(RegistryHiveFile(HKEY_CURRENT_USER), fresh + QStringLiteral("/HKEY_CURRENT_USER.xml")));
  ::setenv("QVPRISM_REGISTRY_ROOT", QFile::encodeName(fresh).constData(), 1);
  TRegistry reader;
  // No leading backslash: with no key open, a relative path starts from the root, as
  // RelativeAndAbsolutePaths shows.
  ASSERT_TRUE(reader.OpenKey(QStringLiteral("Software\\Test"), false));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reader.ReadString(QString::fromLatin1(c.name)), c.text);
    // The type must survive too, for the empty string as well as the others.
    EXPECT_EQ(reader.GetDataType(QString::fromLatin1(c.name)), TRegDataType::rdString);
  }
}

TEST_F(Registry, TypedValues) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Types"), true));
  reg.WriteExpandString(QStringLiteral("Path"), QStringLiteral("%SystemRoot%\\x.dll"));
  // 2097152 is 2^21, a value wider than 16 bits.
  reg.WriteInteger(QStringLiteral("Max"), 2097152);
  reg.WriteInteger(QStringLiteral("Negative"), -1);
  // INT32_MIN is the edge case for a signed value stored as an unsigned 32-bit pattern and read
  // back.
  reg.WriteInteger(QStringLiteral("Lowest"), INT32_MIN);
  reg.WriteBool(QStringLiteral("Flag"), true);

  EXPECT_EQ(reg.GetDataType(QStringLiteral("Path")), TRegDataType::rdExpandString);
  EXPECT_EQ(reg.ReadString(QStringLiteral("Path")), QStringLiteral("%SystemRoot%\\x.dll"));
  EXPECT_EQ(reg.GetDataType(QStringLiteral("Max")), TRegDataType::rdInteger);
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("Max")), 2097152);
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("Negative")), -1);
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("Lowest")), INT32_MIN);
  EXPECT_TRUE(reg.ReadBool(QStringLiteral("Flag")));
  // An absent name reports rdUnknown rather than raising.
  EXPECT_EQ(reg.GetDataType(QStringLiteral("Missing")), TRegDataType::rdUnknown);

  // A dword is written as its unsigned 32-bit pattern.
  EXPECT_TRUE(ReadFile(RegistryHiveFile(HKEY_CURRENT_USER)).contains("4294967295"));

  // Writing another type replaces the value and its type.
  reg.WriteString(QStringLiteral("Max"), QStringLiteral("now text"));
  // From here a ReadInteger of "Max" would raise, as MissingValuesAndWrongTypes shows for a string
  // value.
  EXPECT_EQ(reg.GetDataType(QStringLiteral("Max")), TRegDataType::rdString);
}

TEST_F(Registry, MissingValuesAndWrongTypes) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\K"), true));
  reg.WriteInteger(QStringLiteral("Number"), 5);
  reg.WriteString(QStringLiteral("Text"), QStringLiteral("5"));

  // A missing string reads as empty without raising, while ReadInteger below raises for the same
  // name.
  EXPECT_EQ(reg.ReadString(QStringLiteral("Missing")), QString());
  EXPECT_EQ(MessageOf([&] { reg.ReadInteger(QStringLiteral("Missing")); }),
            QStringLiteral("Failed to get data for 'Missing'"));
  // The text "5" is not converted to a number; the stored type decides.
  EXPECT_EQ(MessageOf([&] { reg.ReadInteger(QStringLiteral("Text")); }),
            QStringLiteral("Invalid data type for 'Text'"));
  EXPECT_EQ(MessageOf([&] { reg.ReadString(QStringLiteral("Number")); }),
            QStringLiteral("Invalid data type for 'Number'"));
}

TEST_F(Registry, NamesIgnoreCaseAndKeepTheirFirstCase) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\QvPrism\\hvFilePane"), true));
  reg.WriteString(QStringLiteral("Folder0"), QStringLiteral("/a"));
  reg.WriteString(QStringLiteral("FOLDER0"), QStringLiteral("/b"));
  // The second write, spelled FOLDER0, replaced the value of the first; the name keeps the case it
  // was first written with.
  EXPECT_EQ(reg.GetValueNames(), QStringList{QStringLiteral("Folder0")});
  EXPECT_EQ(reg.ReadString(QStringLiteral("folder0")), QStringLiteral("/b"));

  TRegistry other;
  EXPECT_TRUE(other.KeyExists(QStringLiteral("\\SOFTWARE\\qvprism\\HVFILEPANE")));
  ASSERT_TRUE(other.OpenKey(QStringLiteral("software\\QVPRISM"), true));
  EXPECT_EQ(other.GetKeyNames(), QStringList{QStringLiteral("hvFilePane")});
  // CurrentPath gives the path as passed to OpenKey, in the caller's case, not in the stored keys'
  // case.
  EXPECT_EQ(other.CurrentPath(), QStringLiteral("software\\QVPRISM"));
}

TEST_F(Registry, KeysWithoutValuesExistAndOpeningWithoutCreateChangesNothing) {
  TRegistry reg;
  // A failed open without create writes nothing: no hive file appears and no key stays current.
  EXPECT_FALSE(reg.OpenKey(QStringLiteral("\\Nothing\\Here"), false));
  EXPECT_FALSE(QFileInfo::exists(RegistryHiveFile(HKEY_CURRENT_USER)));
  EXPECT_EQ(reg.CurrentPath(), QString());

  // A key created with no values still exists on its own and can be opened without create.
  EXPECT_TRUE(reg.CreateKey(QStringLiteral("\\Empty\\Leaf")));
  EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\Empty\\Leaf")));
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Empty\\Leaf"), false));
  EXPECT_TRUE(reg.GetValueNames().isEmpty());
  EXPECT_FALSE(reg.HasSubKeys());
  EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Empty\\Leaf"));
}

TEST_F(Registry, RelativeAndAbsolutePaths) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\A\\B"), true));
  // A path without a leading backslash is taken from the open key, A\B.
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("C"), true));  // relative to A\B
  EXPECT_EQ(reg.CurrentPath(), QStringLiteral("A\\B\\C"));
  EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\A\\B\\C")));
  // Checks that "C" was not also made at the root.
  EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\C")));
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\A"), false));  // absolute again
  EXPECT_EQ(reg.CurrentPath(), QStringLiteral("A"));
  reg.CloseKey();
  // After CloseKey, a relative path resolves from the root again.
  EXPECT_TRUE(reg.KeyExists(QStringLiteral("A\\B")));  // no key open: from the root
}

TEST_F(Registry, EnumerationOrder) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\E"), true));
  for (const char* name : {"zeta", "Alpha", "mid", "beta"}) {
    reg.CreateKey(QString::fromLatin1(name));
    reg.WriteString(QString::fromLatin1(name), QString());
  }
  // Subkey names come back sorted, whereas value names on the next check come back in the order
  // they were written.
  EXPECT_EQ(reg.GetKeyNames(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"),
                                            QStringLiteral("mid"), QStringLiteral("zeta")}));
  EXPECT_EQ(reg.GetValueNames(), (QStringList{QStringLiteral("zeta"), QStringLiteral("Alpha"),
                                              QStringLiteral("mid"), QStringLiteral("beta")}));
  EXPECT_TRUE(reg.HasSubKeys());
}

TEST_F(Registry, DeleteKeyTakesItsSubKeys) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Top\\Mid\\Low"), true));
  reg.WriteString(QStringLiteral("v"), QStringLiteral("x"));
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Top\\Other"), true));

  // The path matches regardless of case and the whole subtree goes, Low with its value included.
  EXPECT_TRUE(reg.DeleteKey(QStringLiteral("\\top\\MID")));
  EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\Top\\Mid\\Low")));
  EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\Top\\Mid")));
  EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\Top\\Other")));
  // A second delete of the same key gives false, and the root itself, "\", cannot be deleted.
  EXPECT_FALSE(reg.DeleteKey(QStringLiteral("\\Top\\Mid")));
  EXPECT_FALSE(reg.DeleteKey(QStringLiteral("\\")));

  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Top"), false));
  reg.WriteString(QStringLiteral("gone"), QStringLiteral("soon"));
  // Value names match regardless of case; a second delete finds nothing and gives false.
  EXPECT_TRUE(reg.DeleteValue(QStringLiteral("GONE")));
  EXPECT_FALSE(reg.DeleteValue(QStringLiteral("gone")));
  EXPECT_FALSE(reg.ValueExists(QStringLiteral("gone")));
}

// The launcher's save: delete the key, create it again, write the lines.
TEST_F(Registry, DeleteAndRecreateLeavesOnlyTheNewValues) {
  TRegistry reg;
  const QString key = QStringLiteral("\\Software\\QvPrism\\hvFilePane\\LocalFile\\AllowedFolders");
  ASSERT_TRUE(reg.OpenKey(key, true));
  for (int i = 0; i < 3; ++i) reg.WriteString(QStringLiteral("Folder%1").arg(i), QStringLiteral("/old"));
  reg.CloseKey();
  // The key is deleted while reg has no key open, so nothing of the old key is still held.
  ASSERT_TRUE(reg.DeleteKey(key));
  ASSERT_TRUE(reg.OpenKey(key, true));
  reg.WriteString(QStringLiteral("Folder0"), QStringLiteral("/new"));
  // Folder1 and Folder2 from before must be gone, not carried over into the recreated key.
  EXPECT_EQ(reg.GetValueNames(), QStringList{QStringLiteral("Folder0")});
}

TEST_F(Registry, WritingToAKeyDeletedMeanwhileFails) {
  TRegistry first;
  ASSERT_TRUE(first.OpenKey(QStringLiteral("\\Shared"), true));
  TRegistry second;
  // Two TRegistry objects share one store: second deletes the key that first still has open.
  ASSERT_TRUE(second.DeleteKey(QStringLiteral("\\Shared")));
  // The write raises with the reason instead of silently recreating the deleted key.
  EXPECT_EQ(MessageOf([&] { first.WriteString(QStringLiteral("v"), QStringLiteral("x")); }),
            QStringLiteral("Failed to set data for 'v' (the key has been deleted)"));
  EXPECT_FALSE(first.KeyExists(QStringLiteral("\\Shared")));
}

TEST_F(Registry, ReadOnlyAccess) {
  {
    TRegistry writer;
    ASSERT_TRUE(writer.OpenKey(QStringLiteral("\\RO"), true));
    writer.WriteString(QStringLiteral("v"), QStringLiteral("x"));
  }
  // With read access only, OpenKey with create fails and creates nothing, writes raise and
  // DeleteKey gives false.
  TRegistry reader(KEY_READ | KEY_WOW64_64KEY);
  EXPECT_FALSE(reader.OpenKey(QStringLiteral("\\New"), true));
  EXPECT_FALSE(reader.KeyExists(QStringLiteral("\\New")));
  ASSERT_TRUE(reader.OpenKey(QStringLiteral("\\RO"), false));
  EXPECT_EQ(reader.ReadString(QStringLiteral("v")), QStringLiteral("x"));
  EXPECT_TRUE(MessageOf([&] { reader.WriteString(QStringLiteral("v"), QStringLiteral("y")); })
                  .startsWith(QStringLiteral("Failed to set data for 'v'")));
  EXPECT_FALSE(reader.DeleteKey(QStringLiteral("\\RO")));

  TRegistry full;
  // OpenKeyReadOnly blocks writes even on an object that has full access.
  ASSERT_TRUE(full.OpenKeyReadOnly(QStringLiteral("\\RO")));
  EXPECT_THROW(full.WriteInteger(QStringLiteral("n"), 1), ERegistryException);
  EXPECT_FALSE(full.DeleteValue(QStringLiteral("v")));
}

TEST_F(Registry, HivesAreSeparateFiles) {
  TRegistry user;
  ASSERT_TRUE(user.OpenKey(QStringLiteral("\\Software\\X"), true));
  user.WriteString(QStringLiteral("where"), QStringLiteral("user"));
  TRegistry machine;
  // SetRootKey switches later calls to the machine hive, which does not see the user hive's keys.
  machine.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(machine.KeyExists(QStringLiteral("\\Software\\X")));
  ASSERT_TRUE(machine.OpenKey(QStringLiteral("\\Software\\X"), true));
  machine.WriteString(QStringLiteral("where"), QStringLiteral("machine"));
  EXPECT_EQ(user.ReadString(QStringLiteral("where")), QStringLiteral("user"));

  EXPECT_EQ(RegistryHiveFile(HKEY_CURRENT_USER), mRoot + QStringLiteral("/HKEY_CURRENT_USER.xml"));
  EXPECT_EQ(RegistryHiveFile(HKEY_LOCAL_MACHINE), mRoot + QStringLiteral("/HKEY_LOCAL_MACHINE.xml"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(RegistryHiveFile(HKEY_CURRENT_USER)).constData(), &st), 0);
  // Masking with 0777 drops the file-type bits from st_mode. The user hive is private (0600) and
  // the machine hive is world-readable (0644).
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(QFile::encodeName(RegistryHiveFile(HKEY_LOCAL_MACHINE)).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(Registry, HiveLocationsWithoutTheOverride) {
  const QString config = testenv::NewFolder(QStringLiteral("config"));
  ::unsetenv("QVPRISM_REGISTRY_ROOT");
  // Saved so that XDG_CONFIG_HOME can be restored after the test.
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  ::setenv("XDG_CONFIG_HOME", QFile::encodeName(config).constData(), 1);
  EXPECT_EQ(RegistryHiveFile(HKEY_CURRENT_USER),
            config + QStringLiteral("/QvPrism/registry/HKEY_CURRENT_USER.xml"));
  // The machine hive goes under /etc regardless of XDG_CONFIG_HOME.
  EXPECT_EQ(RegistryHiveFile(HKEY_LOCAL_MACHINE),
            QStringLiteral("/etc/QvPrism/registry/HKEY_LOCAL_MACHINE.xml"));
  // HKEY_CLASSES_ROOT has no file of its own, so RegistryHiveFile gives an empty path for it.
  EXPECT_EQ(RegistryHiveFile(HKEY_CLASSES_ROOT), QString());

  // The per-user folders are created private on the first write.
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\K"), true));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(config + QStringLiteral("/QvPrism/registry")).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ::setenv("XDG_CONFIG_HOME", saved.constData(), 1);
}

// HKEY_CLASSES_ROOT writes go to the user's Software\Classes; a key that only
// the machine hive has is still found there (RegisterFileVerb's ProgID).
TEST_F(Registry, ClassesRootIsAViewOfUserAndMachineClasses) {
  TRegistry machine;
  machine.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(machine.OpenKey(QStringLiteral("\\Software\\Classes\\.txt"), true));
  // An empty value name addresses the key's default value.
  machine.WriteString(QString(), QStringLiteral("txtfile"));

  TRegistry classes;
  classes.SetRootKey(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(classes.OpenKey(QStringLiteral("\\.txt"), false));
  EXPECT_EQ(classes.ReadString(QString()), QStringLiteral("txtfile"));
  // The key does not exist yet in either hive, so the view cannot report it.
  EXPECT_FALSE(classes.KeyExists(QStringLiteral("\\.hvEntryDesk")));

  // Creating through HKEY_CLASSES_ROOT writes into the user hive's Software\Classes; the check on
  // machine below shows the machine hive is left untouched.
  ASSERT_TRUE(classes.OpenKey(QStringLiteral("\\.hvEntryDesk"), true));
  classes.WriteString(QString(), QStringLiteral("hvEntryDeskfile"));
  TRegistry user;
  ASSERT_TRUE(user.OpenKey(QStringLiteral("\\Software\\Classes\\.hvEntryDesk"), false));
  EXPECT_EQ(user.ReadString(QString()), QStringLiteral("hvEntryDeskfile"));
  EXPECT_FALSE(machine.KeyExists(QStringLiteral("\\Software\\Classes\\.hvEntryDesk")));

  // The user's key hides the machine's one of the same name.
  ASSERT_TRUE(user.OpenKey(QStringLiteral("\\Software\\Classes\\.TXT"), true));
  // Written as ".TXT" in the user hive; the lookup below ignores case, so the view matches it for
  // ".txt".
  user.WriteString(QString(), QStringLiteral("mine"));
  ASSERT_TRUE(classes.OpenKey(QStringLiteral("\\.txt"), false));
  EXPECT_EQ(classes.ReadString(QString()), QStringLiteral("mine"));
  // Deleting through the view removes only the user's key, so the machine's ".txt" shows through
  // again.
  EXPECT_TRUE(classes.DeleteKey(QStringLiteral("\\.txt")));
  ASSERT_TRUE(classes.OpenKey(QStringLiteral("\\.txt"), false));
  EXPECT_EQ(classes.ReadString(QString()), QStringLiteral("txtfile"));
}

TEST_F(Registry, UnstorableNamesAreRefused) {
  TRegistry reg;
  // A key name holding U+0001 makes OpenKey give false, while the same kind of character in a
  // value name makes WriteString raise with the reason.
  EXPECT_FALSE(reg.OpenKey(QStringLiteral("\\bad") + QChar(1), true));
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\ok"), true));
  EXPECT_EQ(MessageOf([&] { reg.WriteString(QStringLiteral("v") + QChar(2), QString()); }),
            QStringLiteral("Failed to set data for 'v\x02' (the name holds a character that cannot be stored)"));
  // A name with a line break or markup is fine.
  reg.WriteString(QStringLiteral("a\r\n<b>"), QStringLiteral("x"));
  // Lookup ignores case even inside markup characters, and CR LF in a name is kept.
  EXPECT_EQ(reg.ReadString(QStringLiteral("A\r\n<B>")), QStringLiteral("x"));
}

// A write that cannot replace the hive reports it; OpenKey with create then
// gives false, as a registry that refuses access does.
TEST_F(Registry, UnwritableHiveGivesFalseOrRaises) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\K"), true));
  // The hook receives the name of each step; throwing at "write" makes every hive rewrite fail.
  SetRegistryFaultHookForTesting([](const char* aStep) {
    if (std::string(aStep) == "write") throw ERegistryException(QStringLiteral("disk full"));
  });
  // OpenKey with create gives false instead of raising, and DeleteKey below gives false as well.
  EXPECT_FALSE(reg.OpenKey(QStringLiteral("\\Other"), true));
  EXPECT_EQ(MessageOf([&] { reg.WriteString(QStringLiteral("v"), QStringLiteral("x")); }),
            QStringLiteral("Failed to set data for 'v' (disk full)"));
  EXPECT_FALSE(reg.DeleteKey(QStringLiteral("\\K")));
  SetRegistryFaultHookForTesting({});
  // With the hook cleared, \K is still there and "v" was never stored, so each failed write left
  // the hive unchanged.
  EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\K")));
  EXPECT_FALSE(reg.ValueExists(QStringLiteral("v")));
}

// A write that changes nothing leaves the hive file as it is (no new file,
// no sync): programs that register themselves at every start would
// otherwise rewrite it each time. A different text, type or number is
// written; a name in another case is the same value and keeps its first case.
TEST_F(Registry, WritingAnEqualValueLeavesTheHiveAlone) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\K"), true));
  reg.WriteString(QStringLiteral("Text"), QStringLiteral("a"));
  reg.WriteInteger(QStringLiteral("Number"), 7);
  const QString hive = RegistryHiveFile(HKEY_CURRENT_USER);
  // A hive rewrite replaces the file, so a new inode number shows that a write happened; 0 stands
  // for a failed stat.
  auto inode = [&hive] {
    struct stat st {};
    return ::stat(QFile::encodeName(hive).constData(), &st) == 0 ? st.st_ino : ino_t(0);
  };
  const ino_t first = inode();
  ASSERT_NE(first, ino_t(0));
  // From here any call that reaches the rewrite raises "written"; the three equal writes just
  // below must not raise.
  SetRegistryFaultHookForTesting([](const char* aStep) {
    if (std::string(aStep) == "write") throw ERegistryException(QStringLiteral("written"));
  });
  reg.WriteString(QStringLiteral("Text"), QStringLiteral("a"));
  // "TEXT" names the same value as "Text" and holds the same text, so it also counts as no change.
  reg.WriteString(QStringLiteral("TEXT"), QStringLiteral("a"));
  reg.WriteInteger(QStringLiteral("Number"), 7);
  const struct {
    const char* what;
    std::function<void()> write;
  } changes[] = {
      {"other text", [&] { reg.WriteString(QStringLiteral("Text"), QStringLiteral("b")); }},
      {"other type", [&] { reg.WriteExpandString(QStringLiteral("Text"), QStringLiteral("a")); }},
      {"other number", [&] { reg.WriteInteger(QStringLiteral("Number"), 8); }},
      {"new value", [&] { reg.WriteString(QStringLiteral("New"), QString()); }},
  };
  // Each real change must reach the write step and raise.
  for (const auto& change : changes)
    EXPECT_EQ(MessageOf(change.write).contains(QStringLiteral("written")), true) << change.what;
  SetRegistryFaultHookForTesting({});
  // The unchanged inode shows that no rewrite happened.
  EXPECT_EQ(inode(), first);
  // "New" is absent because its write raised before it was stored.
  EXPECT_EQ(reg.GetValueNames(), (QStringList{QStringLiteral("Text"), QStringLiteral("Number")}));
  reg.WriteString(QStringLiteral("Text"), QStringLiteral("b"));
  // Without the hook, a real change rewrites the hive into a new file.
  EXPECT_NE(inode(), first);
  EXPECT_EQ(reg.ReadString(QStringLiteral("text")), QStringLiteral("b"));
}

// The bool calls keep why they failed, so a caller can say more than
// "failed".
TEST_F(Registry, FailedCallsKeepTheReason) {
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey(QStringLiteral("\\Missing"), false));
  EXPECT_EQ(reg.LastError(), QStringLiteral("the key does not exist"));
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\K"), true));
  // A successful call clears the reason left by the previous failure.
  EXPECT_EQ(reg.LastError(), QString());
  EXPECT_FALSE(reg.DeleteValue(QStringLiteral("none")));
  EXPECT_EQ(reg.LastError(), QStringLiteral("the value does not exist"));

  QStringList deep;
  // Running i from 0 through kMaxKeyDepth adds kMaxKeyDepth + 1 components, one too many. After
  // removeLast there are exactly kMaxKeyDepth, which is accepted.
  for (int i = 0; i <= kMaxKeyDepth; ++i) deep << QStringLiteral("k");
  EXPECT_FALSE(reg.OpenKey(deep.join(u'\\').prepend(u'\\'), true));
  EXPECT_TRUE(reg.LastError().contains(QStringLiteral("deeper than 256"))) << qPrintable(reg.LastError());
  deep.removeLast();
  EXPECT_TRUE(reg.OpenKey(deep.join(u'\\').prepend(u'\\'), true)) << qPrintable(reg.LastError());

  // The registry root is a file, not a folder: the system's reason reaches
  // the caller.
  const QString file = testenv::NewFolder(QStringLiteral("root-file")) + QStringLiteral("/root");
  // Makes the registry root a regular file, so creating a hive beneath it fails with the operating
  // system's error text.
  WriteFile(file, "not a folder");
  ::setenv("QVPRISM_REGISTRY_ROOT", QFile::encodeName(file).constData(), 1);
  TRegistry blocked;
  EXPECT_FALSE(blocked.OpenKey(QStringLiteral("\\K"), true));
  EXPECT_TRUE(blocked.LastError().contains(QStringLiteral("Not a directory"))) << qPrintable(blocked.LastError());
}

// Changes to several keys in one update land together: one rewrite of the
// hive, read back as one snapshot; a change that raises writes nothing, and
// HKEY_CLASSES_ROOT, a view over two hives, has no hive to update.
TEST_F(Registry, SeveralKeysChangeInOneUpdate) {
  const QString hive = RegistryHiveFile(HKEY_CURRENT_USER);
  // The callback edits the hive's tree in memory, and one call adds keys under two separate
  // branches.
  UpdateRegistryHive(HKEY_CURRENT_USER, [](TRegKeyNode& aRoot) {
    aRoot.AddKey(QStringLiteral("A"))->SetValue({QStringLiteral("one"), TRegDataType::rdString, QStringLiteral("1"), 0});
    // The value's fields are name, type, text and number; an integer uses the fourth and leaves
    // the text empty.
    aRoot.AddKey(QStringLiteral("B"))->AddKey(QStringLiteral("C"))->SetValue({QStringLiteral("two"), TRegDataType::rdInteger, {}, 2});
    return true;
  });
  const QByteArray written = ReadFile(hive);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\A"), false));
  EXPECT_EQ(reg.ReadString(QStringLiteral("one")), QStringLiteral("1"));
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\B\\C"), false));
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("two")), 2);
  const THiveSnapshot snapshot = ReadRegistryHive(HKEY_CURRENT_USER);
  // Find takes path components and matches them regardless of case, so "a" finds "A".
  EXPECT_NE(snapshot->Find({QStringLiteral("a")}), nullptr);
  EXPECT_NE(snapshot->Find({QStringLiteral("b"), QStringLiteral("c")}), nullptr);

  EXPECT_THROW(UpdateRegistryHive(HKEY_CURRENT_USER,
                                  [](TRegKeyNode& aRoot) -> bool {
                                    // A was removed in the callback before it threw, yet the hive
                                    // file must stay byte-identical to what was written before.
                                    aRoot.RemoveKey(QStringLiteral("A"));
                                    throw ERegistryException(QStringLiteral("half-way"));
                                  }),
               ERegistryException);
  EXPECT_EQ(ReadFile(hive), written);
  // HKEY_CLASSES_ROOT is a view over two hives, so both updating and reading it as one hive raise.
  EXPECT_THROW(UpdateRegistryHive(HKEY_CLASSES_ROOT, [](TRegKeyNode&) { return true; }), ERegistryException);
  EXPECT_THROW(ReadRegistryHive(HKEY_CLASSES_ROOT), ERegistryException);
}

}  // namespace
