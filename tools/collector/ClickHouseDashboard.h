#pragma once
#include <cstddef>
#include <string>

#include "tools/collector/ClickHouseSink.h"
#include "tools/collector/Dashboard.h"

namespace flycar::tools {

// The dashboard's figures from ClickHouse. Lines are counted by distinct install id and number
// (a 64-bit fingerprint of the pair), so a copy not yet folded by a merge is counted once, and
// every query is a plain aggregation
// over the database's events table: on a cluster, where that name is a Distributed table over
// the shards, they run unchanged (a copy may sit on another shard; it is still counted once).
class ClickHouseDashboard : public Dashboard {
 public:
  static constexpr std::size_t kCharts = 7;

  explicit ClickHouseDashboard(ClickHouseSink& sink) : sink_(sink) {}
  bool Figures(const DashboardFilter& filter, std::string& document, std::string& error) override;

  // One chart's key and rows as JSON (the benchmark times them one by one).
  bool Chart(std::size_t index, const DashboardFilter& filter, std::string& key, std::string& rows,
             std::string& error);

 private:
  ClickHouseSink& sink_;
};

}  // namespace flycar::tools
