#pragma once
// What the printing tests share: a real statement of a portfolio of n holdings, a file's bytes
// and the output of the PDF tools.

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "portfolio/portfolio.h"
#include "reports/statement.h"
#include "support/test_session.h"

namespace depot::testing {

// Holding k is "Aktie k": 100 shares bought at 412.50 with 12.30 expenses, quoted 430.00.
inline Portfolio portfolioOf(int holdings) {
  Portfolio portfolio;
  for (int k = 1; k <= holdings; ++k) {
    Position p = makeHolding("Aktie " + std::to_string(k), 100, 412.5f, 12.3f, "01.02.93", 500);
    p.currentQuote = 430;
    p.previousQuote = 430;
    p.income = 5;
    p.stopLoss = 380;
    portfolio.appendHolding(p);
  }
  portfolio.cash = 12345.67f;
  portfolio.paidInCapital = 50000;
  portfolio.baselineDate = "20.12.93";
  return portfolio;
}

inline std::string statementOf(int holdings) {
  Portfolio portfolio = portfolioOf(holdings);
  return buildStatement(portfolio, "20.12.93");
}

inline std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Standard output of a shell command (the poppler tools).
inline std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    throw std::runtime_error("popen " + command);
  std::array<char, 4096> buffer{};
  std::size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

}  // namespace depot::testing
