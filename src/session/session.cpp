#include "session/session.h"

#include "portfolio/portfolio_files.h"

namespace depot {

void appendSale(Session& session, const Position& record) {
  appendSale(session.portfolio, record);
}

}  // namespace depot
