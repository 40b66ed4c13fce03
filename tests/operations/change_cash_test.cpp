#include <gtest/gtest.h>

#include <string>

#include "operations/operations.h"
#include "strings/cp437.h"
#include "support/test_session.h"

namespace depot {
namespace {

using testing::TestSession;

struct CashSession : TestSession {
  CashSession() {
    portfolio.cash = 1000;
    portfolio.paidInCapital = 2000;
  }
};

struct AmountCase {
  const char* typed;
  const char* question;  // row 23 from column 3
  int answerCol;
  float cashAfter;
  float paidInAfter;
};

TEST(ChangeCash, BooksTheAmountOnCashAndPaidInCapitalAlike) {
  constexpr std::string_view up = " DM erhöht werden ? (J/N)"_cp;
  constexpr std::string_view down = " DM vermindert werden ? (J/N)";
  constexpr std::string_view about = "Soll die Liquidität um"_cp;
  const AmountCase cases[] = {
      {"500", "  500.0", 58, 1500, 2500},
      {"-1000", "-1000.0", 62, 0, 1000},  // exactly the cash balance
      {"-250.5", " -250.5", 62, 749.5, 1749.5},
      {"", "    0.0", 62, 1000, 2000},  // an empty field books 0
      {"-", "    0.0", 62, 1000, 2000},
      {"1-2", "    1.0", 58, 1001, 2001},  // the number ends at the minus sign
  };
  for (const AmountCase& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string question =
        std::string(about) + c.question + std::string(c.answerCol == 58 ? up : down);

    CashSession asked;  // stops at the question, to see it
    asked.keys.type(c.typed).enter();
    EXPECT_THROW(changeCash(asked.session), ScriptExhausted);
    EXPECT_EQ(asked.textAt(23, 3, static_cast<int>(question.size())), question);
    EXPECT_EQ(asked.textAt(23, c.answerCol, 1), "j");
    EXPECT_EQ(asked.attrAt(23, c.answerCol), 4);

    CashSession booked;
    booked.keys.type(c.typed).enter().enter().key('x');
    changeCash(booked.session);
    EXPECT_EQ(booked.keys.keysLeft(), 0u);
    EXPECT_EQ(booked.portfolio.cash, c.cashAfter);
    EXPECT_EQ(booked.portfolio.paidInCapital, c.paidInAfter);
    EXPECT_TRUE(booked.portfolio.changed);
    EXPECT_EQ(booked.textAt(23, 3, 61), "Weiter mit beliebiger Taste" + std::string(34, ' '));
  }
}

TEST(ChangeCash, ShowsTheCashBalance) {
  CashSession t;
  t.portfolio.cash = 1234.56f;
  EXPECT_THROW(changeCash(t.session), ScriptExhausted);  // stops in the amount field
  EXPECT_EQ(t.textAt(2, 58, 20), "Liquidität verändern"_cp);
  EXPECT_EQ(t.textAt(23, 3, 45), "Bei Kapitalentnahme negativen Betrag eingeben");
  EXPECT_EQ(t.textAt(11, 24, 19), "Liquidität:  1234.6"_cp);
  EXPECT_EQ(t.attrAt(11, 24), 7);
  EXPECT_EQ(t.attrAt(11, 37), 4);
  EXPECT_EQ(t.textAt(12, 24, 19), "Kapitalveränderung:"_cp);
  EXPECT_EQ(t.attrAt(12, 44), 4);
  EXPECT_EQ(t.console.foreground(), 7);
}

TEST(ChangeCash, WithdrawalAboveTheCashBalanceIsRefused) {
  CashSession t;
  t.keys.type("-1000.5").enter();
  EXPECT_THROW(changeCash(t.session), ScriptExhausted);  // the amount is asked again
  EXPECT_EQ(t.textAt(23, 3, 51),
            std::string("Sie können maximal  1000.0 DM entnehmen."_cp) + std::string(11, ' '));
  EXPECT_EQ(t.keys.beeps(), 1);
  EXPECT_EQ(t.textAt(12, 44, 7), std::string(7, ' '));  // the field starts empty again
  EXPECT_EQ(t.portfolio.cash, 1000.0f);
  EXPECT_FALSE(t.portfolio.changed);
}

TEST(ChangeCash, AfterARefusalTheNextAmountIsBookedOnce) {
  CashSession t;
  t.keys.type("-1000.5").enter().type("-400").enter().enter().key('x');
  changeCash(t.session);
  EXPECT_EQ(t.portfolio.cash, 600.0f);
  EXPECT_EQ(t.portfolio.paidInCapital, 1600.0f);
}

TEST(ChangeCash, NoOrEscBooksNothing) {
  for (const char* answer : {"n", "N"}) {
    SCOPED_TRACE(answer);
    CashSession t;
    t.keys.type("500").enter().type(answer).enter().key('x');
    changeCash(t.session);
    EXPECT_EQ(t.portfolio.cash, 1000.0f);
    EXPECT_EQ(t.portfolio.paidInCapital, 2000.0f);
    EXPECT_FALSE(t.portfolio.changed);
    EXPECT_EQ(t.textAt(23, 3, 27), "Weiter mit beliebiger Taste");
  }

  CashSession t;
  t.keys.type("500").esc().key('x');
  changeCash(t.session);
  EXPECT_EQ(t.portfolio.cash, 1000.0f);
  EXPECT_FALSE(t.portfolio.changed);
  EXPECT_EQ(t.keys.keysLeft(), 0u);
}

TEST(ChangeCash, EscAtTheQuestionStillBooks) {
  CashSession t;
  t.keys.type("500").enter().esc().key('x');  // only the answer text counts
  changeCash(t.session);
  EXPECT_EQ(t.portfolio.cash, 1500.0f);
}

}  // namespace
}  // namespace depot
