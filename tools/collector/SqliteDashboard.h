#pragma once
#include "tools/collector/Dashboard.h"
#include "tools/collector/SqliteSink.h"

namespace flycar::tools {

// The dashboard's figures from the embedded store, one SQL query per chart.
class SqliteDashboard : public Dashboard {
 public:
  explicit SqliteDashboard(SqliteSink& sink) : sink_(sink) {}
  bool Figures(const DashboardFilter& filter, std::string& document, std::string& error) override;

 private:
  SqliteSink& sink_;
};

}  // namespace flycar::tools
