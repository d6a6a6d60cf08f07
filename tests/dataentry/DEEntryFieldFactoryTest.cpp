/*
 * Tests that the entry field factory maps prompt type names to registered constructors ignoring
 * case, falls back to the default class for names without one, refuses second registrations, and
 * creates nothing without a registry. Each fixture test registers fake String and Date fields plus
 * a default in SetUp, and finalizes the factory in TearDown.
 */
#include <dataentry/DEEntryFieldFactory.h>

#include "DEFakeFields.h"

#include <gtest/gtest.h>

namespace {

// Builds a constructor that makes a fake field reporting the given class name, so a test can tell
// which registration produced a field.
ChvDEEntryField FakeClass(const QString& aClassName) {
  return [aClassName](TqvExprEnvironmentBase* aEnvironment) {
    return std::make_unique<detest::TFakeField>(aEnvironment, aClassName);
  };
}

class DEEntryFieldFactory : public ::testing::Test {
protected:
  void SetUp() override {
    ThvDEEntryFieldFactory::RegisterEntryFieldType(ptString, QStringLiteral("ThvDEEntryFieldString"),
                                                   FakeClass(QStringLiteral("ThvDEEntryFieldString")));
    ThvDEEntryFieldFactory::RegisterEntryFieldType(ptDate, QStringLiteral("ThvDEEntryFieldDate"),
                                                   FakeClass(QStringLiteral("ThvDEEntryFieldDate")));
    ThvDEEntryFieldFactory::RegisterDefaultEntryField(QStringLiteral("ThvDEEntryFieldString"),
                                                      FakeClass(QStringLiteral("ThvDEEntryFieldString")));
  }
  // Finalizing drops the registrations, so each test starts without registered types, which the
  // empty test relies on.
  void TearDown() override { FinalizeEntryFieldFactory(); }
};

TEST_F(DEEntryFieldFactory, NamesFindTheirClassIgnoringCaseElseTheDefault) {
  const auto date = ThvDEEntryFieldFactory::CreateEntryField(QStringLiteral("date"), nullptr);
  ASSERT_TRUE(date);
  EXPECT_EQ(date->ClassName(), QStringLiteral("ThvDEEntryFieldDate"));

  // NextID has no class of its own: a text field keeping the given spelling.
  const auto nextId = ThvDEEntryFieldFactory::CreateEntryField(QStringLiteral("NEXTID"), nullptr);
  ASSERT_TRUE(nextId);
  EXPECT_EQ(nextId->ClassName(), QStringLiteral("ThvDEEntryFieldString"));
  EXPECT_EQ(nextId->PromptType(), QStringLiteral("NEXTID"));
}

TEST_F(DEEntryFieldFactory, SecondRegistrationsAreRefused) {
  try {
    ThvDEEntryFieldFactory::RegisterEntryFieldType(ptDate, QStringLiteral("TOther"), FakeClass(QStringLiteral("TOther")));
    FAIL() << "a second class for Date was taken";
  } catch (const EhvSqlObjectFactory& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("RegisterObjectType( Date, TOther) EntryField already registered")))
        << e.Message().toStdString();
  }
  // The refused registration must leave the first Date class in place.
  EXPECT_EQ(ThvDEEntryFieldFactory::CreateEntryField(QStringLiteral("Date"), nullptr)->ClassName(),
            QStringLiteral("ThvDEEntryFieldDate"));
  EXPECT_THROW(ThvDEEntryFieldFactory::RegisterDefaultEntryField(QStringLiteral("TOther"), FakeClass(QStringLiteral("TOther"))),
               EhvSqlObjectFactory);
}

// Runs without the fixture, so nothing is registered and CreateEntryField must return null rather
// than throw.
TEST(DEEntryFieldFactoryEmpty, WithoutRegistryNothingIsCreated) {
  EXPECT_FALSE(ThvDEEntryFieldFactory::Exists());
  EXPECT_EQ(ThvDEEntryFieldFactory::CreateEntryField(QStringLiteral("String"), nullptr), nullptr);
}

}  // namespace
