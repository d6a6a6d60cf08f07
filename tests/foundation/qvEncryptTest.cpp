#include <foundation/qvEncrypt.h>

#include "CryptoLibFixture.h"

#include <foundation/hvLegacyEncryptUInt.h>
#include <foundation/qvCryptoSettings.h>
#include <foundation/zoZozarazizeDInt.h>
#include <platform/rtl/Clock.h>
#include <platform/rtl/DateUtils.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QUuid>

#include <memory>

#include <future>
#include <thread>

namespace {

const QString kKey = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
const QString kHint = QStringLiteral(
    "This error may occur if you switch users or user groups without updating the encryption "
    "key. Please try launching from the login screen or manually updating the encryption key.");

// The facade as the programs start it: settings read, both bindings loaded
// from the build's QvDlls/ beside the test program.
class qvEncryptTest : public ::testing::Test {
protected:
  void SetUp() override {
    zoZozarazizeDIntInitialization();
    hvLegacyEncryptUIntInitialization();
    qvEncryptInitialization();
    gEncryptionU->Initialize(qvZoZozarazizeDFileName, qvZoZozarazizeDVersion);
    gLegacyEncryptU->Initialize(qvHvLegacyEncryptFileName, QString());
  }
  void TearDown() override {
    qvEncryptFinalization();
    hvLegacyEncryptUIntFinalization();
    zoZozarazizeDIntFinalization();
  }

  // The message of the EqvEncrypt that aCall raises ("" when none).
  template <typename Call>
  static QString Raised(Call aCall) {
    try {
      aCall();
    } catch (const EqvEncrypt& e) {
      return e.Message();
    }
    return QString();
  }
};

TEST_F(qvEncryptTest, RoundTripWithGivenAndDefaultKey) {
  EXPECT_EQ(TqvEncrypt::Method(), QStringLiteral("Rijndael"));
  const QString value = QString::fromUtf8("pässword with spaces");
  const QString sealed = TqvEncrypt::EnCrypt(value, kKey);
  EXPECT_NE(sealed, value);
  EXPECT_EQ(TqvEncrypt::DeCrypt(sealed, kKey), value);
  const QString sealedDefault = TqvEncrypt::EnCrypt(value);
  EXPECT_EQ(TqvEncrypt::DeCrypt(sealedDefault), value);
  EXPECT_EQ(TqvEncrypt::DeCrypt(sealedDefault, gDefaultEncryptionKey), value);
}

// The default key's derivation on a worker: what is sealed and opened
// meanwhile is the same, a second start and the finalisation wait for the
// worker (the library stays loaded under it), and without the settings it
// does nothing.
TEST_F(qvEncryptTest, PreparedDefaultKeyGivesTheSameResults) {
  const QString value = QStringLiteral("key text of a user group");
  qvEncryptPrepareDefaultKey();
  const QString sealed = TqvEncrypt::EnCrypt(value);
  qvEncryptPrepareDefaultKey();
  EXPECT_EQ(TqvEncrypt::DeCrypt(sealed), value);
  EXPECT_EQ(TqvEncrypt::DeCrypt(sealed, gDefaultEncryptionKey), value);
  qvEncryptPrepareDefaultKey();
  qvEncryptFinalization();
  EXPECT_NO_THROW(qvEncryptPrepareDefaultKey());
  EXPECT_THROW(TqvEncrypt::DeCrypt(sealed), EqvEncrypt);
  qvEncryptInitialization();
  EXPECT_EQ(TqvEncrypt::DeCrypt(sealed), value);
}

// The binding goes while its worker still derives a key inside the library
// (a program ending right after its start, a test resetting the binding):
// every unload waits for the worker first, whether the finalisation frees
// the process's binding or a binding of its own is destroyed.
TEST_F(qvEncryptTest, UnloadWaitsForTheKeyPreparation) {
  // A key text never derived before: the worker has its whole derivation
  // ahead of it when the unload comes.
  const auto freshKey = [] { return QStringLiteral("key text ") + QUuid::createUuid().toString(); };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    gDefaultEncryptionKey = freshKey();
    // A key set behind the settings' back counts as not derived yet.
    qvEncryptSetPreparationHookForTesting([] {});
    qvEncryptPrepareDefaultKey();
    zoZozarazizeDIntFinalization();
    zoZozarazizeDIntInitialization();
    gEncryptionU->Initialize(qvZoZozarazizeDFileName, qvZoZozarazizeDVersion);

    auto own = std::make_unique<TzoZozarazizeD>();
    own->Initialize(qvZoZozarazizeDFileName, qvZoZozarazizeDVersion);
    own->PrepareKeyInBackground(freshKey());
    own.reset();
  }
  qvEncryptSetPreparationHookForTesting({});
  // A binding never loaded has nothing to prepare, and nothing to wait for.
  TzoZozarazizeD unloaded;
  unloaded.PrepareKeyInBackground(freshKey());
  unloaded.WaitForBackgroundWork();
  // The library reloaded works on.
  const QString sealed = TqvEncrypt::EnCrypt(QStringLiteral("still here"));
  EXPECT_EQ(TqvEncrypt::DeCrypt(sealed), QStringLiteral("still here"));
}

// Whether the default key is derived is what lets a start go on without
// it: false until the worker ends or a use of the key succeeds, and any
// thread may wait for the worker.
TEST_F(qvEncryptTest, ReadyOnceDerived) {
  EXPECT_FALSE(qvEncryptDefaultKeyReady());
  qvEncryptWaitForDefaultKey();  // none runs: returns at once
  TqvEncrypt::EnCrypt(QStringLiteral("a value"), kKey);
  EXPECT_FALSE(qvEncryptDefaultKeyReady());  // a given key does not count
  const QString sealed = TqvEncrypt::EnCrypt(QStringLiteral("a value"));
  EXPECT_TRUE(qvEncryptDefaultKeyReady());

  std::promise<void> gate;
  qvEncryptSetPreparationHookForTesting([opened = gate.get_future().share()] { opened.wait(); });
  EXPECT_FALSE(qvEncryptDefaultKeyReady());
  qvEncryptPrepareDefaultKey();
  EXPECT_FALSE(qvEncryptDefaultKeyReady());
  std::thread waiter([] { qvEncryptWaitForDefaultKey(); });
  gate.set_value();
  qvEncryptWaitForDefaultKey();
  waiter.join();
  EXPECT_TRUE(qvEncryptDefaultKeyReady());
  qvEncryptSetPreparationHookForTesting({});
  EXPECT_EQ(TqvEncrypt::DeCrypt(sealed), QStringLiteral("a value"));

  qvEncryptFinalization();
  EXPECT_FALSE(qvEncryptDefaultKeyReady());
  qvEncryptInitialization();
}

TEST_F(qvEncryptTest, EmptyTextNeverReachesTheLibrary) {
  zoZozarazizeDIntFinalization();  // no binding at all
  qvEncryptFinalization();         // no default key either
  for (const auto& call : {+[] { return TqvEncrypt::EnCrypt(QString()); },
                           +[] { return TqvEncrypt::DeCrypt(QString()); },
                           +[] { return TqvEncrypt::EnCrypt(QString(), kKey); },
                           +[] { return TqvEncrypt::DeCrypt(QString(), kKey); }})
    EXPECT_EQ(call(), QString());
}

TEST_F(qvEncryptTest, WrongKeyGivesTheChainWithDirectionPaddingAndHint) {
  const QString plain = QStringLiteral("the plain value");
  const QString sealed = TqvEncrypt::EnCrypt(plain, kKey);
  const QString wrongKey = QStringLiteral("another-key-entirely");
  const QString given = Raised([&] { TqvEncrypt::DeCrypt(sealed, wrongKey); });
  EXPECT_TRUE(given.contains(QStringLiteral("EncryptRijndael(s,k,e). (decrypt) Padding is invalid")))
      << given.toStdString();
  EXPECT_TRUE(given.contains(kHint));
  EXPECT_FALSE(given.contains(plain));
  EXPECT_FALSE(given.contains(wrongKey));

  const QString byDefault = Raised([&] { TqvEncrypt::DeCrypt(sealed); });
  EXPECT_TRUE(byDefault.contains(QStringLiteral("EncryptRijndael(s,e). (decrypt) Padding is invalid")));
  EXPECT_FALSE(byDefault.contains(gDefaultEncryptionKey));

  QString tampered = sealed;
  tampered[5] = tampered[5] == u'Q' ? u'R' : u'Q';
  EXPECT_TRUE(Raised([&] { TqvEncrypt::DeCrypt(tampered, kKey); }).contains(QStringLiteral("Padding is invalid")));
}

TEST_F(qvEncryptTest, OtherLibraryErrorsCarryTheDirectionWithoutHint) {
  const QString message = Raised([] { TqvEncrypt::EnCrypt(QStringLiteral("x"), QString()); });
  EXPECT_TRUE(message.contains(QStringLiteral("EncryptRijndael(s,k,e). (encrypt) ")));
  EXPECT_FALSE(message.contains(kHint));
}

TEST_F(qvEncryptTest, ContentIsAcceptedOnlyInsideTheTimeWindow) {
  TScopedUtcBias utc(0);
  const TDateTime sealedAt = EncodeDateTime(2024, 6, 1, 12, 0, 0, 0);
  QString content;
  {
    TScopedClock clock(sealedAt);
    content = TqvEncrypt::EncryptedHvContent(QStringLiteral("session-token"), kKey);
  }
  const QString json = TqvEncrypt::DeCrypt(content, kKey);
  EXPECT_EQ(json, QStringLiteral(R"({"Content":"session-token","Timestamp":"2024-06-01 12:00:00"})"));

  const struct {
    std::int64_t OffsetMs;
    bool Accepted;
  } cases[] = {
      {0, true},
      {5 * 60000 - 1, true},
      {-(5 * 60000 - 1), true},
      {5 * 60000, false},
      {-5 * 60000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.OffsetMs);
    TScopedClock clock(IncMilliSecond(sealedAt, c.OffsetMs));
    if (c.Accepted) {
      EXPECT_EQ(TqvEncrypt::DecryptedHvContent(content, kKey, 5), QStringLiteral("session-token"));
    } else {
      const QString message = Raised([&] { TqvEncrypt::DecryptedHvContent(content, kKey, 5); });
      EXPECT_TRUE(message.contains(QStringLiteral(">DecryptedhvContent<"))) << message.toStdString();
      EXPECT_TRUE(message.contains(QStringLiteral(
          "Encryption seed out of date.  Check client vs server clocks.  Server time (GMT 0): ")));
    }
  }
}

TEST_F(qvEncryptTest, BrokenContentIsRefusedWithItsStep) {
  TScopedUtcBias utc(0);
  const struct {
    QString Json;
    const char* Step;
  } cases[] = {
      {QStringLiteral("not json"), ">ParseJSON<"},
      {QStringLiteral("[1, 2]"), "Content to be decrypted was not in valid JSON format"},
      {QStringLiteral(R"({"Content":"x","Timestamp":"yesterday"})"), "Parse DateTime string (YYYY/MM/DD HH:MM:SS)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Step);
    const QString message =
        Raised([&] { TqvEncrypt::DecryptedHvContent(TqvEncrypt::EnCrypt(c.Json, kKey), kKey, 5); });
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.Step))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral(">DecryptedhvContent<")));
  }
  const QString wrongKey = Raised([&] {
    TqvEncrypt::DecryptedHvContent(TqvEncrypt::EncryptedHvContent("x", kKey), "other key", 5);
  });
  EXPECT_TRUE(wrongKey.contains(QStringLiteral(">Decrypt<")));
  EXPECT_TRUE(wrongKey.contains(QStringLiteral("(decrypt) Padding is invalid")));
}

TEST_F(qvEncryptTest, PasswordHashingAndVerification) {
  EXPECT_NO_THROW(TqvEncrypt::TestEncryption());
  const QString hash = TqvEncrypt::QvHashPassword(QStringLiteral("Secr3t pass"));
  EXPECT_TRUE(TqvEncrypt::QvVerifyHashedPassword(hash, QStringLiteral("Secr3t pass")));
  EXPECT_FALSE(TqvEncrypt::QvVerifyHashedPassword(hash, QStringLiteral("secr3t pass")));
  const QString message = Raised([] { TqvEncrypt::QvVerifyHashedPassword("plain", "Secr3t pass"); });
  EXPECT_TRUE(message.contains(QStringLiteral("QvVerifyHashedPassword. ")));
  EXPECT_FALSE(message.contains(QStringLiteral("Secr3t")));
}

TEST_F(qvEncryptTest, LegacyCipherAnswersEmptyOnFailure) {
  const QString sealed = TqvEncrypt::LegacyEncryptFromHV3(QStringLiteral("old"), true);
  EXPECT_FALSE(sealed.isEmpty());
  EXPECT_EQ(TqvEncrypt::LegacyEncryptFromHV3(sealed, false), QStringLiteral("old"));
  EXPECT_EQ(TqvEncrypt::LegacyEncryptFromHV3(QStringLiteral("garbage"), false), QString());
  hvLegacyEncryptUIntFinalization();
  EXPECT_EQ(TqvEncrypt::LegacyEncryptFromHV3(QStringLiteral("old"), true), QString());
}

TEST_F(qvEncryptTest, Base64DecodesIntoTheStream) {
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  qvBase64DecryptToStream(QStringLiteral("aGVsbG8="), out);
  EXPECT_EQ(out.data(), QByteArray("hello"));
  EXPECT_TRUE(Raised([&] { qvBase64DecryptToStream(QStringLiteral("  \r\n"), out); })
                  .contains(QStringLiteral("qvBase64DecryptToStream with empty aString")));
}

// The settings file, read once per process: each case points the variable
// at another file and forgets what was read.
class qvCryptoSettingsTest : public ::testing::Test {
protected:
  void TearDown() override {
    qunsetenv("QVPRISM_CRYPTO_SETTINGS");
    qvResetCryptoSettingsForTesting();
    qvEncryptFinalization();
  }
  QString Write(const QByteArray& aContent) {
    const QString file = testenv::NewFolder("crypto") + "/QvCrypto.conf";
    cryptolib::WriteBytes(file, aContent);
    return file;
  }
  void Use(const QString& aFile) {
    qputenv("QVPRISM_CRYPTO_SETTINGS", aFile.toLocal8Bit());
    qvResetCryptoSettingsForTesting();
  }
};

TEST_F(qvCryptoSettingsTest, InstalledFileMatchesTheSourceFile) {
  const QString installed = cryptolib::Built(QStringLiteral("QvCrypto.conf"));
  EXPECT_EQ(qvCryptoSettingsFileName(), installed);
  const TqvCryptoSettings settings = qvReadCryptoSettings(installed);
  EXPECT_EQ(settings.DefaultEncryptionKey.size(), 32);
  EXPECT_EQ(qvReadCryptoSettings(testenv::SourceDir() + "/platform/cryptolibs/QvCrypto.conf")
                .DefaultEncryptionKey,
            settings.DefaultEncryptionKey);
}

TEST_F(qvCryptoSettingsTest, VariableNamesAnotherFile) {
  Use(Write("# comment\n\nDefaultEncryptionKey = abc123\nLegacyConstant=-17\n"));
  qvEncryptInitialization();
  EXPECT_EQ(gDefaultEncryptionKey, QStringLiteral("abc123"));
  EXPECT_EQ(qvCryptoSettings().LegacyConstant, -17);
}

TEST_F(qvCryptoSettingsTest, MissingOrIncompleteSettingsStopTheStart) {
  const QString folder = testenv::NewFolder("bad");
  const struct {
    QString File;
    const char* Reason;
  } cases[] = {
      {folder + "/missing.conf", "cannot be read"},
      {Write("LegacyConstant=5\n"), "DefaultEncryptionKey is missing or empty"},
      {Write("DefaultEncryptionKey=\nLegacyConstant=5\n"), "DefaultEncryptionKey is missing or empty"},
      {Write("DefaultEncryptionKey=topsecretkey\n"), "LegacyConstant is missing"},
      {Write("DefaultEncryptionKey=topsecretkey\nLegacyConstant=lots\n"), "LegacyConstant is not a 32-bit integer"},
      {Write("DefaultEncryptionKey topsecretkey\n"), "line 1 is not Name=Value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    Use(c.File);
    try {
      qvEncryptInitialization();
      ADD_FAILURE() << "no error";
    } catch (const EqvCryptoSettings& e) {
      EXPECT_TRUE(e.Message().contains(c.File)) << e.Message().toStdString();
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Reason))) << e.Message().toStdString();
      EXPECT_FALSE(e.Message().contains(QStringLiteral("topsecretkey")));
    }
    EXPECT_TRUE(gDefaultEncryptionKey.isEmpty());
  }
  // Without the key nothing is encrypted with an empty one.
  EXPECT_THROW(TqvEncrypt::EnCrypt(QStringLiteral("value")), EqvEncrypt);
}

}  // namespace
