/*
 * Checks the metrics registry through what it renders and what its counters report. Each test
 * builds its own Metrics, asks it for series by name and labels, changes them, and reads the
 * result from render() or from the series itself, so no state passes between tests. The references
 * handed out are kept and used while the registry is alive, in one test by several threads at
 * once.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Metrics.h"

namespace halvern {
namespace {

TEST(Metrics, RendersEachKindInTheTextFormat) {
    Metrics m;
    m.counter("t_requests_total", "Requests.", {{"route", "data"}, {"status", "200"}}).inc(3);
    // Same name, other labels: a second series in the same family. The HELP line expected below
    // carries the first text.
    m.counter("t_requests_total", "ignored", {{"route", "data"}, {"status", "500"}}).inc();
    m.gauge("t_open", "Open now.").set(7);
    m.gaugeFunction("t_read", "Read when shown.", [] { return 2.5; });
    m.counterFunction("t_kept_total", "Kept elsewhere.", [] { return 12.0; });
    auto& h = m.histogram("t_seconds", "Latency.", {{"route", "x"}}, {0.1, 1});
    // 0.05 and 0.1 fall under the first bound (2), 0.5 under the second (3), and 3.0 only under
    // +Inf (4).
    for (double v : {0.05, 0.1, 0.5, 3.0}) h.observe(v);
    const std::string text = m.render();
    for (const char* line : {
             "# HELP t_requests_total Requests.\n# TYPE t_requests_total counter\n",
             "t_requests_total{route=\"data\",status=\"200\"} 3\n",
             "t_requests_total{route=\"data\",status=\"500\"} 1\n",
             "# TYPE t_open gauge\nt_open 7\n",
             "t_read 2.5\n",
             "# TYPE t_kept_total counter\nt_kept_total 12\n",
             "# TYPE t_seconds histogram\n",
             // Bucket counts are cumulative; a value on a bound falls into that bucket.
             "t_seconds_bucket{route=\"x\",le=\"0.10000000000000001\"} 2\n",
             "t_seconds_bucket{route=\"x\",le=\"1\"} 3\n",
             "t_seconds_bucket{route=\"x\",le=\"+Inf\"} 4\n",
             "t_seconds_sum{route=\"x\"} 3.6499999999999999\n",
             "t_seconds_count{route=\"x\"} 4\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
}

TEST(Metrics, LabelValuesAreEscapedAndKindsDoNotMix) {
    Metrics m;
    m.counter("t", "h", {{"v", "a\"b\\c\nd"}}).inc();
    EXPECT_NE(m.render().find("t{v=\"a\\\"b\\\\c\\nd\"} 1\n"), std::string::npos) << m.render();
    // The name "t" already belongs to a counter.
    EXPECT_THROW(m.gauge("t", "h"), std::logic_error);
}

TEST(Metrics, CountsFromManyThreadsAddUp) {
    Metrics m;
    auto& c = m.counter("t", "h");
    auto& h = m.histogram("s", "h");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                c.inc();
                h.observe(0.001);
            }
        });
    for (auto& t : threads) t.join();
    // 8 threads times 10,000 rounds; a lost update would leave either total short.
    EXPECT_EQ(c.value(), 80000u);
    EXPECT_EQ(h.count(), 80000u);
}

}  // namespace
}  // namespace halvern
