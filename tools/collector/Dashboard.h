#pragma once
#include <string>

namespace flycar::tools {

// The dashboard's choice of days and mode.
struct DashboardFilter {
  std::string from;  // first day, "2026-12-01"; empty: from the first event
  std::string to;    // last day (included); empty: to the last event
  int mode = 0;      // game mode of the level figures (1 countdown, 2 fuel gauge); 0: every mode
};

// The figures behind the dashboard's charts, read from a store.
class Dashboard {
 public:
  virtual ~Dashboard() = default;
  // Every chart's figures as one JSON document; false with the reason (a filter that is not a
  // date or mode starts with "bad ").
  virtual bool Figures(const DashboardFilter& filter, std::string& document, std::string& error) = 0;
};

// Whether a text is a day as the filter takes it ("2026-12-01").
bool IsDay(const std::string& text);

}  // namespace flycar::tools
