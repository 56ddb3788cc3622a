/*
 * Keeps named families of series and writes them out as text on request. Finding a series takes
 * the registry's one lock, builds its label text and finds or makes its slot; updates through the
 * returned reference are then relaxed atomics without the lock. render() holds that lock
 * throughout, also while it calls the read functions, so a read function must not call back into
 * the same registry: the mutex is not recursive. Updates may land during a render, so its output
 * is not a snapshot of one moment.
 */
#include "Metrics.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace halvern {

namespace {
// Label values may hold anything; the format escapes backslash, quote and newline.
std::string labelText(const Metrics::Labels& labels, const std::string& extraName = "",
                      const std::string& extraValue = "") {
    // The result is both the printed text and the map key of a series, so the same labels in
    // another order make another series. No labels give an empty string, without braces; a label a
    // of x with an extra le of 0.5 gives {a="x",le="0.5"}.
    std::string out;
    auto add = [&](const std::string& name, const std::string& value) {
        out += out.empty() ? "{" : ",";
        out += name + "=\"";
        for (char c : value) {
            if (c == '\\') out += "\\\\";
            else if (c == '"') out += "\\\"";
            else if (c == '\n') out += "\\n";
            else out += c;
        }
        out += '"';
    };
    for (const auto& [n, v] : labels) add(n, v);
    if (!extraName.empty()) add(extraName, extraValue);
    if (!out.empty()) out += '}';
    return out;
}

std::string number(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    char buf[32];
    // 17 significant digits bring back the same double when read, at the price of looks: 0.1 comes
    // out as 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Quotes stay as they are, since help text is not quoted; a raw newline would end the HELP line
// early.
std::string helpText(const std::string& help) {
    std::string out;
    for (char c : help) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}
}  // namespace

Metrics::Metrics() : id_([] {
    static std::atomic<uint64_t> next{0};
    return ++next;
}()) {}

Metrics::Histogram::Histogram(std::vector<double> bounds)
    : bounds_(std::move(bounds)), counts_(new std::atomic<uint64_t>[bounds_.size() + 1]) {
    // One slot more than there are bounds, for values above the last.
    for (size_t i = 0; i <= bounds_.size(); ++i) counts_[i] = 0;
}

// Bounds must ascend, as the search stops at the first one not below v. A bound belongs to its own
// bucket: with latencyBounds(), 0.001 lands in slot 1 and 12 in the last, slot 14.
void Metrics::Histogram::observe(double v) {
    size_t i = 0;
    while (i < bounds_.size() && v > bounds_[i]) ++i;
    counts_[i].fetch_add(1, std::memory_order_relaxed);
    count_.fetch_add(1, std::memory_order_relaxed);
    sum_.fetch_add(v, std::memory_order_relaxed);
}

std::vector<uint64_t> Metrics::Histogram::buckets() const {
    std::vector<uint64_t> out(bounds_.size() + 1);
    for (size_t i = 0; i < out.size(); ++i) out[i] = counts_[i].load(std::memory_order_relaxed);
    return out;
}

const std::vector<double>& Metrics::latencyBounds() {
    static const std::vector<double> bounds = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                               0.05,   0.1,   0.25,   0.5,   1,    2.5,
                                               5,      10};
    return bounds;
}

// Call with mutex_ held. The reference stays good as families are added, because a std::map does
// not move its nodes.
Metrics::Family& Metrics::family(const std::string& name, const std::string& help, Kind kind) {
    auto [it, made] = families_.try_emplace(name);
    if (made) {
        it->second.kind = kind;
        it->second.help = help;
    } else if (it->second.kind != kind) {
        throw std::logic_error("metric " + name + " used as two kinds");
    }
    return it->second;
}

Metrics::Counter& Metrics::counter(const std::string& name, const std::string& help, const Labels& labels) {
    std::lock_guard lock(mutex_);
    auto& slot = family(name, help, Kind::Counter).counters[labelText(labels)];
    if (!slot) slot = std::make_unique<Counter>();
    return *slot;
}

Metrics::Gauge& Metrics::gauge(const std::string& name, const std::string& help, const Labels& labels) {
    std::lock_guard lock(mutex_);
    auto& slot = family(name, help, Kind::Gauge).gauges[labelText(labels)];
    if (!slot) slot = std::make_unique<Gauge>();
    return *slot;
}

void Metrics::gaugeFunction(const std::string& name, const std::string& help, std::function<double()> read,
                            const Labels& labels) {
    std::lock_guard lock(mutex_);
    // A second registration for the same name and labels replaces the function, where counter()
    // and gauge() hand back the existing series.
    family(name, help, Kind::Gauge).functions[labelText(labels)] = std::move(read);
}

void Metrics::counterFunction(const std::string& name, const std::string& help, std::function<double()> read,
                              const Labels& labels) {
    std::lock_guard lock(mutex_);
    family(name, help, Kind::Counter).functions[labelText(labels)] = std::move(read);
}

Metrics::Histogram& Metrics::histogram(const std::string& name, const std::string& help, const Labels& labels,
                                       const std::vector<double>& bounds) {
    std::lock_guard lock(mutex_);
    auto& slot = family(name, help, Kind::Histogram).histograms[labelText(labels)];
    // The labels are kept beside the histogram because render() must add le to them, which the
    // finished key does not allow. Bounds count only when the series is made; later calls get the
    // first ones.
    if (!slot.second) slot = {labels, std::make_unique<Histogram>(bounds)};
    return *slot.second;
}

std::string Metrics::render() const {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& [name, f] : families_) {
        // Indexed by Kind, so the order must match the enum's.
        static const char* kinds[] = {"counter", "gauge", "histogram"};
        out += "# HELP " + name + " " + helpText(f.help) + "\n";
        out += "# TYPE " + name + " " + kinds[static_cast<int>(f.kind)] + "\n";
        for (const auto& [labels, c] : f.counters) out += name + labels + " " + std::to_string(c->value()) + "\n";
        for (const auto& [labels, g] : f.gauges) out += name + labels + " " + number(g->value()) + "\n";
        for (const auto& [labels, read] : f.functions) out += name + labels + " " + number(read()) + "\n";
        for (const auto& [key, entry] : f.histograms) {
            const auto& [labels, h] = entry;
            const auto counts = h->buckets();
            uint64_t running = 0;
            for (size_t i = 0; i < counts.size(); ++i) {
                // Buckets are shown cumulatively: counts of 2, 3 and 1 come out as 2, 5 and 6.
                running += counts[i];
                const std::string le = i < h->bounds().size() ? number(h->bounds()[i]) : "+Inf";
                out += name + "_bucket" + labelText(labels, "le", le) + " " + std::to_string(running) + "\n";
            }
            out += name + "_sum" + key + " " + number(h->sum()) + "\n";
            // The total of the buckets just read, not h->count(), so that it equals the +Inf
            // bucket even when an observe() comes in between.
            out += name + "_count" + key + " " + std::to_string(running) + "\n";
        }
    }
    return out;
}

}  // namespace halvern
