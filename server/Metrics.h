// Counters, gauges and histograms for /metrics, rendered in the Prometheus text
// format. Any thread may update them; a series is made on first use and lives as
// long as the registry, so callers on a hot path may keep the reference.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace halvern {

class Metrics {
public:
    // Label names and values of one series, in the order they are shown.
    using Labels = std::vector<std::pair<std::string, std::string>>;

    class Counter {
    public:
        void inc(uint64_t n = 1) { value_.fetch_add(n, std::memory_order_relaxed); }
        uint64_t value() const { return value_.load(std::memory_order_relaxed); }

    private:
        std::atomic<uint64_t> value_{0};
    };

    class Gauge {
    public:
        void set(double v) { value_.store(v, std::memory_order_relaxed); }
        void add(double v) { value_.fetch_add(v, std::memory_order_relaxed); }
        double value() const { return value_.load(std::memory_order_relaxed); }

    private:
        std::atomic<double> value_{0};
    };

    class Histogram {
    public:
        explicit Histogram(std::vector<double> bounds);
        void observe(double v);
        // Per bucket (not cumulative), the last one above every bound.
        std::vector<uint64_t> buckets() const;
        uint64_t count() const { return count_.load(std::memory_order_relaxed); }
        double sum() const { return sum_.load(std::memory_order_relaxed); }
        const std::vector<double>& bounds() const { return bounds_; }

    private:
        std::vector<double> bounds_;
        std::unique_ptr<std::atomic<uint64_t>[]> counts_;
        std::atomic<uint64_t> count_{0};
        std::atomic<double> sum_{0};
    };

    // Request latencies, in seconds: half a millisecond to ten seconds.
    static const std::vector<double>& latencyBounds();

    Metrics();
    Metrics(const Metrics&) = delete;
    Metrics& operator=(const Metrics&) = delete;

    // The series of name with these labels, made on first use. help is kept from
    // the first call for the name. A name used as two kinds throws.
    Counter& counter(const std::string& name, const std::string& help, const Labels& labels = {});
    Gauge& gauge(const std::string& name, const std::string& help, const Labels& labels = {});
    Histogram& histogram(const std::string& name, const std::string& help, const Labels& labels = {},
                         const std::vector<double>& bounds = latencyBounds());
    // A gauge read when the metrics are rendered (open connections, pool size).
    void gaugeFunction(const std::string& name, const std::string& help, std::function<double()> read,
                       const Labels& labels = {});

    // A counter kept elsewhere (a store's own tallies), read when the metrics are rendered.
    void counterFunction(const std::string& name, const std::string& help, std::function<double()> read,
                         const Labels& labels = {});

    // Unique in the process, also after a registry is gone: a key for caches of its series.
    uint64_t id() const { return id_; }

    // The text exposition format, version 0.0.4.
    std::string render() const;
    static constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

private:
    enum class Kind { Counter, Gauge, Histogram };
    struct Family {
        Kind kind;
        std::string help;
        // Keyed by the rendered label text, so series come out in a stable order.
        std::map<std::string, std::unique_ptr<Counter>> counters;
        std::map<std::string, std::unique_ptr<Gauge>> gauges;
        std::map<std::string, std::function<double()>> functions;
        std::map<std::string, std::pair<Labels, std::unique_ptr<Histogram>>> histograms;
    };
    Family& family(const std::string& name, const std::string& help, Kind kind);

    const uint64_t id_;
    mutable std::mutex mutex_;
    std::map<std::string, Family> families_;
};

}  // namespace halvern
