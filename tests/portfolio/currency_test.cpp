#include "portfolio/currency.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "portfolio/portfolio_files.h"
#include "strings/cp437.h"
#include "support/temp_directory.h"
#include "support/test_session.h"
#include "system/dos_paths.h"
#include "system/record_files.h"

namespace depot {
namespace {

using testing::makeHolding;
using testing::recordBytes;
using testing::TempDirectory;

TEST(CurrencyFile, WrittenAndReadBack) {
  const CurrencyFile file{"EUR", 0x0123456789abcdefull, 42};
  const std::string text = currencyFileText(file);
  EXPECT_EQ(text,
            "# depot currency\ncurrency=EUR\npair=0123456789abcdef\nsales=000000000000002a\n");
  const std::optional<CurrencyFile> read = parseCurrencyFile(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->currency, "EUR");
  EXPECT_EQ(read->pair, file.pair);
  EXPECT_EQ(read->sales, file.sales);
}

TEST(CurrencyFile, ReadByKeyWithCommentsAndLaterSettings) {
  struct Case {
    std::string text;
    std::optional<std::string> currency;  // none: not a currency file
  };
  const Case cases[] = {
      {"currency=DM\n", "DM"},
      {"# x\r\n\r\ncolour=blue\r\ncurrency=EUR\r\n", "EUR"},
      {"currency=EUR", "EUR"},
      {"currency=USD\n", std::nullopt},
      {"currency=eur\n", std::nullopt},
      {"currency = EUR\n", std::nullopt},
      {"# depot currency\n", std::nullopt},
      {"", std::nullopt},
      {std::string("currency=EUR\0\n", 14), std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<CurrencyFile> file = parseCurrencyFile(c.text);
    EXPECT_EQ(file.has_value(), c.currency.has_value()) << c.text;
    if (file && c.currency) {
      EXPECT_EQ(file->currency, *c.currency) << c.text;
    }
  }
  // A hash that is not 16 hex digits is no hash.
  EXPECT_FALSE(parseCurrencyFile("currency=EUR\npair=12\n")->pair);
}

TEST(CurrencyName, NeverSetIsDm) {
  Portfolio portfolio;
  EXPECT_EQ(currencyName(portfolio), "DM");
  portfolio.currency = "DM";
  EXPECT_EQ(currencyName(portfolio), "DM");
  portfolio.currency = "EUR";
  EXPECT_EQ(currencyName(portfolio), "EUR");
  EXPECT_TRUE(inEuro(portfolio));
}

TEST(DmToEuro, RoundedToTheCent) {
  struct Case {
    float dm;
    float euro;
  };
  const Case cases[] = {
      {1.95583f, 1.00f}, {100, 51.13f},         {-100, -51.13f},   {0, 0},         {0.01f, 0.01f},
      {0.009f, 0},       {1000000, 511291.88f}, {19558.3f, 10000}, {2.93f, 1.50f},  // 1.498 up
  };
  for (const Case& c : cases)
    EXPECT_EQ(dmToEuro(c.dm), c.euro) << c.dm;
}

TEST(ConvertToEuro, EveryAmountOfHoldingsBalancesAndSales) {
  Portfolio portfolio;
  Position holding = makeHolding("Siemens", 100, 195.583f, 19.56f, "01.02.93");
  holding.previousQuote = 391.166f;
  holding.currentQuote = 391.17f;
  holding.income = 10;
  holding.targetPrice = 500;
  holding.stopLoss = 348.14f;
  portfolio.appendHolding(holding);
  portfolio.cash = 1955.83f;
  portfolio.paidInCapital = 10000;
  portfolio.marketValue = 39117;
  portfolio.gainLoss = -0.004f;  // rounds to 0 and is still a change
  portfolio.baselineCash = 1955.83f;
  Position sale = holding;
  sale.saleExpenses = 5;
  setField(sale.saleDate, "01.03.94");
  std::vector<Position> sales{sale};

  const std::vector<ConvertedAmount> changes = convertToEuro(portfolio, sales);

  const Position& converted = portfolio.holding(1);
  EXPECT_EQ(converted.buyPrice, 100);
  EXPECT_EQ(converted.buyExpenses, 10);
  EXPECT_EQ(converted.previousQuote, 200);
  EXPECT_EQ(converted.currentQuote, 200);
  EXPECT_EQ(converted.income, 5.11f);
  EXPECT_EQ(converted.targetPrice, 255.65f);
  EXPECT_EQ(converted.stopLoss, 178);
  EXPECT_EQ(converted.quantity, 100);  // shares are no amount
  EXPECT_EQ(fieldText(converted.buyDate), "01.02.93");
  EXPECT_EQ(portfolio.cash, 1000);
  EXPECT_EQ(portfolio.paidInCapital, 5112.92f);
  EXPECT_EQ(portfolio.marketValue, 20000.2f);
  EXPECT_EQ(portfolio.gainLoss, 0);
  EXPECT_EQ(portfolio.baselineCash, 1000);
  EXPECT_EQ(sales[0].saleExpenses, 2.56f);
  EXPECT_EQ(sales[0].buyPrice, 100);
  EXPECT_EQ(portfolio.currency, "EUR");

  // In file order, one line per amount that changed; a zero stays and is not listed.
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.front().file, "dpt");
  EXPECT_EQ(changes.front().entry, "Siemens");
  EXPECT_EQ(changes.front().field, "buyPrice");
  EXPECT_EQ(changes.back().file, "tkt");
  int saleExpenses = 0;
  for (const ConvertedAmount& change : changes) {
    if (change.field == "saleExpenses") {
      ++saleExpenses;
      EXPECT_EQ(change.file, "tkt");  // the holding's 0 stays 0
      EXPECT_EQ(change.before, 5);
      EXPECT_EQ(change.after, 2.56f);
    }
  }
  EXPECT_EQ(saleExpenses, 1);
}

TEST(ConvertToEuro, AFigureThatIsNoNumberStaysAndIsNoChange) {
  Portfolio portfolio;
  portfolio.cash = std::numeric_limits<float>::quiet_NaN();
  portfolio.paidInCapital = std::numeric_limits<float>::infinity();
  std::vector<Position> sales;
  const std::vector<ConvertedAmount> changes = convertToEuro(portfolio, sales);
  EXPECT_TRUE(std::isnan(portfolio.cash));
  EXPECT_EQ(portfolio.paidInCapital, std::numeric_limits<float>::infinity());
  EXPECT_TRUE(changes.empty());
}

// The currency is kept beside the pair and follows it through load and save.
struct CurrencyFilesTest : ::testing::Test {
  TempDirectory tree;
  std::string path() const { return tree.dosPath() + "\\Depot.dpt"; }
  void writeDmPair() const {
    tree.writeFile("Depot.dpt", recordBytes(makeHolding("Siemens", 10, 100)));
    tree.writeFile("Depot.mem", " 100 200 0 0 01.02.93\r\n");
  }
};

TEST_F(CurrencyFilesTest, APortfolioOfOldStaysWithoutTheFile) {
  writeDmPair();
  Portfolio portfolio;
  loadPortfolioFiles(portfolio, path());
  EXPECT_EQ(portfolio.currency, "");
  savePortfolioFiles(portfolio, path(), "02.02.93");
  EXPECT_FALSE(tree.exists("Depot.cur"));
  EXPECT_EQ(testing::withoutJournal(tree.list()),
            (std::vector<std::string>{"Depot.dpt", "Depot.mem"}));
}

TEST_F(CurrencyFilesTest, SavedAndLoadedWithThePair) {
  writeDmPair();
  Portfolio portfolio;
  loadPortfolioFiles(portfolio, path());
  portfolio.currency = "EUR";
  savePortfolioFiles(portfolio, path(), "02.02.93");
  const std::optional<CurrencyFile> file = parseCurrencyFile(tree.readFile("Depot.cur"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->currency, "EUR");
  EXPECT_EQ(file->pair, pairContentHash(tree.readFile("Depot.dpt"), tree.readFile("Depot.mem")));
  EXPECT_EQ(testing::withoutJournal(tree.list()),
            (std::vector<std::string>{"Depot.cur", "Depot.dpt", "Depot.mem"}));

  Portfolio again;
  loadPortfolioFiles(again, path());
  EXPECT_EQ(again.currency, "EUR");

  // A portfolio of old saved over it does not take its currency.
  Portfolio old;
  old.appendHolding(makeHolding("Bayer", 1, 1));
  savePortfolioFiles(old, path(), "03.02.93");
  EXPECT_EQ(parseCurrencyFile(tree.readFile("Depot.cur"))->currency, "DM");
  loadPortfolioFiles(again, path());
  EXPECT_EQ(again.currency, "DM");
}

TEST_F(CurrencyFilesTest, AFileThatNamesNoCurrencyIsNotLoaded) {
  writeDmPair();
  Portfolio portfolio;
  portfolio.cash = 7;
  for (const char* text : {"currency=USD\n", "", "garbage"}) {
    tree.writeFile("Depot.cur", text);
    EXPECT_EQ(loadPortfolioFilesOrReason(portfolio, path()),
              std::string("Laden nicht möglich: Währungsdatei ungültig"_cp))
        << text;
    EXPECT_EQ(portfolio.cash, 7);
    EXPECT_FALSE(portfolio.fileLoaded);
  }
  std::filesystem::remove(tree.path() + "/Depot.cur");
  tree.makeDirectory("Depot.cur");
  const std::optional<std::string> reason = loadPortfolioFilesOrReason(portfolio, path());
  ASSERT_TRUE(reason);
  EXPECT_EQ(*reason, std::string("Laden nicht möglich: Währungsdatei: keine gewöhnliche Datei"_cp));
}

TEST_F(CurrencyFilesTest, AHoldingsNameEndingInTheCurrencyEndingClashes) {
  EXPECT_TRUE(clashesWithCompanion("C:\\X\\Depot.cur"));
  EXPECT_TRUE(clashesWithCompanion("C:\\X\\DEPOT.CUR"));
  EXPECT_FALSE(clashesWithCompanion("C:\\X\\Depot.dpt"));
}

// A kill after the commit point leaves temporaries behind: the next load puts those of the save
// that committed in place, and removes those of a save that did not.
TEST_F(CurrencyFilesTest, AnInterruptedSavesTemporariesFollowThePairOnDisk) {
  writeDmPair();
  const std::string holdings = tree.readFile("Depot.dpt");
  const std::string balances = tree.readFile("Depot.mem");
  const std::string newSales = recordBytes(makeHolding("Sold", 1, 2));
  tree.writeFile("Depot.tkt", "old");
  const auto leftovers = [&](std::uint64_t pair, std::uint64_t sales) {
    tree.writeFile(".Depot.cur.save", currencyFileText({"EUR", pair, sales}));
    tree.writeFile(".Depot.tkt.save", newSales);
  };

  // Written for another pair: never put in place.
  leftovers(pairContentHash(holdings, balances + " "), contentHash(newSales));
  Portfolio portfolio;
  loadPortfolioFiles(portfolio, path());
  EXPECT_EQ(portfolio.currency, "");
  EXPECT_FALSE(tree.exists(".Depot.cur.save"));
  EXPECT_FALSE(tree.exists(".Depot.tkt.save"));
  EXPECT_FALSE(tree.exists("Depot.cur"));
  EXPECT_EQ(tree.readFile("Depot.tkt"), "old");

  // For this pair, but transactions other than the ones it names: only the currency goes in.
  leftovers(pairContentHash(holdings, balances), contentHash(newSales + "x"));
  loadPortfolioFiles(portfolio, path());
  EXPECT_EQ(portfolio.currency, "EUR");
  EXPECT_EQ(tree.readFile("Depot.tkt"), "old");
  EXPECT_FALSE(tree.exists(".Depot.tkt.save"));

  // Both as the save left them.
  std::filesystem::remove(tree.path() + "/Depot.cur");
  leftovers(pairContentHash(holdings, balances), contentHash(newSales));
  finishInterruptedSave(path());
  EXPECT_EQ(tree.readFile("Depot.tkt"), newSales);
  EXPECT_EQ(parseCurrencyFile(tree.readFile("Depot.cur"))->currency, "EUR");
  EXPECT_EQ(testing::withoutJournal(tree.list()),
            (std::vector<std::string>{"Depot.cur", "Depot.dpt", "Depot.mem", "Depot.tkt"}));

  // Killed between the two renames: the transactions stand, the currency file is still to come.
  std::filesystem::remove(tree.path() + "/Depot.cur");
  tree.writeFile(".Depot.cur.save",
                 currencyFileText({"EUR", pairContentHash(holdings, balances), 1}));
  finishInterruptedSave(path());
  EXPECT_EQ(parseCurrencyFile(tree.readFile("Depot.cur"))->currency, "EUR");
}

TEST_F(CurrencyFilesTest, ASaveWithNewSalesReplacesTheTransactions) {
  writeDmPair();
  tree.writeFile("Depot.tkt", "old");
  Portfolio portfolio;
  loadPortfolioFiles(portfolio, path());
  portfolio.currency = "EUR";
  const std::string sales = recordBytes(makeHolding("Sold", 1, 2));
  savePortfolioFiles(portfolio, path(), "02.02.93", std::nullopt, &sales);
  EXPECT_EQ(tree.readFile("Depot.tkt"), sales);
  EXPECT_EQ(parseCurrencyFile(tree.readFile("Depot.cur"))->sales, contentHash(sales));
  EXPECT_EQ(testing::withoutJournal(tree.list()),
            (std::vector<std::string>{"Depot.cur", "Depot.dpt", "Depot.mem", "Depot.tkt"}));
}

}  // namespace
}  // namespace depot
