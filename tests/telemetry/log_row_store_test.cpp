// The cycles' log rows as the recorder keeps them: each held cycle's lines
// come back byte for byte as the measurement log wrote them, while cycles
// come and go, when the pools run out of numbers, and for texts that CSV
// must quote.
#include <gtest/gtest.h>

#include <memory>

#include "adapter_host.h"
#include "log_row_store.h"
#include "measurement_log.h"
#include "observing_adapter.h"
#include "recording_prompt.h"
#include "simulated_module.h"
#include "telemetry_fixture.h"
#include "telemetry_recorder.h"

namespace qlm::test {
namespace {

// Each cycle's volts, milliamps and degrees as the chip measured them.
class ValueKeeper final : public PanelListener {
 public:
  void read_cycle_completed(const Reading& reading) override {
    const ChipDecode d = decode(reading);
    auto& cycle = cycles.emplace_back();
    for (int p = 0; p < kPortCount; ++p)
      cycle[p] = {static_cast<float>(d.ports[p].volts_running), static_cast<float>(d.ports[p].milliamps_running),
                  static_cast<float>(d.ports[p].degrees_c)};
  }
  std::vector<std::array<std::array<float, kMeasuredQuantityCount>, kPortCount>> cycles;
};

// The panel on the simulated module a second a cycle, with the log (the
// reference: what was written) and a recorder that holds the last
// `capacity` cycles with pools of at most `pool_limit` texts.
class StoredRowsSession {
 public:
  StoredRowsSession(std::size_t capacity, std::size_t pool_limit)
      : recorder(form.controls(), std::chrono::system_clock::now, capacity, EventTimeline::kCapacity, pool_limit) {
    unload_frmUSB();
    set_adapter_factory([this] { return std::make_unique<ObservingAdapter>(module, [](const AdapterCall&) {}); });
    form.add_listener(log);
    form.add_listener(recorder);
    form.add_listener(values);
    form.Form_Load();
    form.user_select(ControlId::mode_list, 0, kModePowerManagement);
    form.mode_list_Click();
  }
  ~StoredRowsSession() {
    form.remove_listener(values);
    form.remove_listener(recorder);
    form.remove_listener(log);
    form.Form_Unload();
    set_adapter_factory({});
  }
  void cycles(int n) {
    for (int i = 0; i < n; ++i) {
      clock_ms += 1000;
      form.read_from_device_register_0_Click();
    }
  }
  // Every held cycle's lines against the log's write of that cycle, and its values.
  void expect_rows_as_logged() const {
    const std::size_t held = recorder.history().size();
    ASSERT_GE(output.writes.size(), held + 1);  // the header, then one write a cycle
    const std::size_t first = output.writes.size() - held;
    for (std::size_t i = 0; i < held; ++i) {
      std::string lines;
      recorder.append_log_lines(lines, i);
      ASSERT_EQ(lines, output.writes[first + i]) << "held cycle " << i;
      const auto& measured = values.cycles[values.cycles.size() - held + i];
      for (int p = 0; p < kPortCount; ++p)
        for (int q = 0; q < kMeasuredQuantityCount; ++q)
          ASSERT_EQ(recorder.value(i, kChartQuantities[q], p), measured[p][q]) << "held cycle " << i;
    }
  }

  uint64_t clock_ms = 500;
  SimulatedModule module{[this] {
    SimulatedModuleOptions o;
    o.clock_ms = [this] { return clock_ms; };
    return o;
  }()};
  RecordingPrompt prompt;
  std::ostringstream errors;
  Form1 form{prompt, errors};
  RecordingOutput output;
  MeasurementLog log{form.controls(), output};
  TelemetryRecorder recorder;
  ValueKeeper values;
};

TEST(LogRowStoreTest, HeldCyclesComeBackAsLoggedWhileOldOnesLeave) {
  // Five minutes through a buffer of 100: port 4's surge and its fault,
  // port 2's detection, every measurement moving.
  StoredRowsSession s(100, LogRowStore::kDefaultPoolLimit);
  s.cycles(300);
  s.expect_rows_as_logged();
  EXPECT_EQ(s.recorder.history().size(), 100u);
  // Texts go with the cycles that used them: a few per held cycle at most.
  EXPECT_LE(s.recorder.log_rows().texts_held(), 100u * 4 * 4 + 100);
  EXPECT_EQ(s.recorder.log_rows().verbatim_cycles(), 0u);
}

TEST(LogRowStoreTest, CyclesThatFindNoNumberAreKeptAsTextAndComeBackAlike) {
  // Pools of 12 texts fill within a few cycles; later ones are kept whole
  // until old cycles free numbers again.
  StoredRowsSession s(30, 12);
  s.cycles(90);
  s.expect_rows_as_logged();
  EXPECT_GT(s.recorder.log_rows().verbatim_cycles(), 0u);
  EXPECT_LE(s.recorder.log_rows().verbatim_cycles(), 30u);
  s.recorder.clear();
  EXPECT_EQ(s.recorder.log_rows().texts_held(), 0u);
  EXPECT_EQ(s.recorder.log_rows().verbatim_cycles(), 0u);
  s.cycles(3);
  s.expect_rows_as_logged();
}

TEST(LogRowStoreTest, TextsThatNeedQuotingComeBackQuotedAsTheLogQuotesThem) {
  LogRowStore store;
  std::array<LogRow, kPortCount> rows;
  const std::array<std::string, 5> awkward{"a,b", "say \"hi\"", "two\nlines", "cr\r", "Voltage "};
  for (int p = 0; p < kPortCount; ++p)
    for (std::size_t c = 0; c < kLogColumnCount; ++c)
      rows[p][c] = awkward[(c + static_cast<std::size_t>(p)) % awkward.size()] + std::to_string(c);
  for (LogRow& row : rows) row[0] = "a cycle's time, quoted";
  std::string expected;
  for (const LogRow& row : rows) append_log_line(expected, row);
  LogRowStore::GroupValues values{};
  for (int p = 0; p < kPortCount; ++p)
    for (std::size_t g = 0; g < kMeasurementGroups.size(); ++g) values[p][g] = static_cast<float>(p * 10 + g) + 0.5f;
  StoredRows slot;
  store.store(slot, rows, values);
  std::string lines;
  store.append_lines(lines, rows[0][0], slot);
  EXPECT_EQ(lines, expected);
  for (int p = 0; p < kPortCount; ++p)
    for (std::size_t g = 0; g < kMeasurementGroups.size(); ++g) EXPECT_EQ(store.value(slot, p, g), values[p][g]);
  store.release(slot);
  EXPECT_EQ(store.texts_held(), 0u);
}

// Four rows whose port states are `a` (ports 1 and 3) and `b` (ports 2 and
// 4), the rest alike.
std::array<LogRow, kPortCount> rows_with(int a, int b) {
  std::array<LogRow, kPortCount> rows;
  for (int p = 0; p < kPortCount; ++p) {
    for (std::size_t c = 0; c < kLogColumnCount; ++c) rows[p][c] = std::to_string(c);
    rows[p][0] = "t";
    rows[p][1] = std::to_string(p % 2 ? b : a);
  }
  return rows;
}

std::string lines_of(const std::array<LogRow, kPortCount>& rows) {
  std::string lines;
  for (const LogRow& row : rows) append_log_line(lines, row);
  return lines;
}

std::string stored_lines(const LogRowStore& store, const StoredRows& slot) {
  std::string lines;
  store.append_lines(lines, "t", slot);
  return lines;
}

// At the default limit the cycles' pool runs out first: 256 x 256 distinct
// cycles of 512 port states. None gets the number that marks a cycle kept
// as text: the last ones are kept as text, and every one comes back.
TEST(LogRowStoreTest, APoolNeverGrowsPastItsLimit) {
  LogRowStore store;
  std::vector<StoredRows> slots(256 * 256);
  const LogRowStore::GroupValues values{};
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) store.store(slots[a * 256 + b], rows_with(a, b), values);
  // Numbers 0 to 0xFFFE: the last of the 65536 cycles finds none.
  EXPECT_EQ(store.verbatim_cycles(), 1u);
  EXPECT_EQ(slots.back().states, LogRowStore::kVerbatim);
  for (int a = 0; a < 256; a += 51)
    for (int b = 0; b < 256; b += 17) ASSERT_EQ(stored_lines(store, slots[a * 256 + b]), lines_of(rows_with(a, b)));
  EXPECT_EQ(stored_lines(store, slots.back()), lines_of(rows_with(255, 255)));
  EXPECT_EQ(stored_lines(store, slots[256 * 256 - 2]), lines_of(rows_with(255, 254)));
}

TEST(LogRowStoreTest, ACycleReleasedTwiceFreesNothingTwice) {
  LogRowStore store;
  const LogRowStore::GroupValues values{};
  StoredRows first, second, never_stored;
  store.store(first, rows_with(1, 2), values);
  store.store(second, rows_with(1, 2), values);  // the same texts: each used twice
  const std::size_t held = store.texts_held();
  store.release(first);
  store.release(first);
  store.release(never_stored);
  EXPECT_EQ(store.texts_held(), held) << "the second cycle still uses every text";
  EXPECT_EQ(stored_lines(store, second), lines_of(rows_with(1, 2)));
  // Stored twice without a release between: the first rows are let go.
  store.store(second, rows_with(3, 4), values);
  store.store(second, rows_with(5, 6), values);
  EXPECT_EQ(stored_lines(store, second), lines_of(rows_with(5, 6)));
  store.release(second);
  store.release(second);
  EXPECT_EQ(store.texts_held(), 0u);
  // A cycle kept as text, released twice.
  LogRowStore tiny(1);
  StoredRows kept;
  tiny.store(kept, rows_with(1, 2), values);
  ASSERT_EQ(tiny.verbatim_cycles(), 1u);
  tiny.release(kept);
  tiny.release(kept);
  EXPECT_EQ(tiny.verbatim_cycles(), 0u);
}

}  // namespace
}  // namespace qlm::test
