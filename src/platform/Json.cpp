#include "platform/Json.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace tr {
namespace {

// The library's SAX events into a tree, built here so that the depth is counted as it goes:
// the library's own builder takes any depth, and the tree it makes cannot be copied or
// printed past a few ten thousand levels.
class BoundedBuilder {
public:
    BoundedBuilder(Json& root, const JsonLimits& limits, std::string* error) : root_(root), limits_(limits), error_(error) {}

    bool null() { return scalar(Json()); }
    bool boolean(bool v) { return scalar(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return scalar(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return scalar(Json(v)); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return scalar(Json(v)); }
    bool string(Json::string_t& v) { return scalar(Json(std::move(v))); }
    bool binary(Json::binary_t& v) { return scalar(Json::binary(std::move(v))); }
    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(Json::string_t& k) {
        if (skipping_ == 0) key_ = std::move(k);
        return true;
    }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& ex) {
        fail(ex.what());
        return false;
    }

    bool failed() const { return failed_; }

private:
    Json* put(Json v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Json& top = *stack_.back();
        if (top.is_array()) {
            top.push_back(std::move(v));
            return &top.back();
        }
        // A repeated key: the last one wins, as with the library's own builder.
        Json& slot = top[key_];
        slot = std::move(v);
        return &slot;
    }
    bool scalar(Json v) {
        if (skipping_ == 0) put(std::move(v));
        return true;
    }
    bool open(Json::value_t type) {
        if (skipping_ > 0) {
            ++skipping_;
            return true;
        }
        if (static_cast<int>(stack_.size()) >= limits_.maxDepth) {
            if (!limits_.cutTooDeep) {
                fail("nested deeper than " + std::to_string(limits_.maxDepth) + " levels");
                return false;
            }
            put(Json(kJsonTooDeep));
            skipping_ = 1;
            return true;
        }
        stack_.push_back(put(Json(type)));
        return true;
    }
    bool close() {
        if (skipping_ > 0) --skipping_;
        else if (!stack_.empty()) stack_.pop_back();
        return true;
    }
    void fail(const std::string& why) {
        failed_ = true;
        if (error_ && error_->empty()) *error_ = why;
    }

    Json& root_;
    const JsonLimits& limits_;
    std::string* error_;
    std::vector<Json*> stack_;
    Json::string_t key_;
    int skipping_ = 0;  // levels of a too-deep value still to pass over
    bool failed_ = false;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A JSON number token beyond the range of a double. Anything that is no well-formed number
// is left for the parser to refuse.
bool isHugeNumber(std::string_view t) {
    size_t i = 0;
    if (i < t.size() && t[i] == '-') ++i;
    const size_t intStart = i;
    while (i < t.size() && isDigit(t[i])) ++i;
    const size_t intDigits = i - intStart;
    if (intDigits == 0 || (intDigits > 1 && t[intStart] == '0')) return false;
    size_t fracStart = i, fracDigits = 0;
    if (i < t.size() && t[i] == '.') {
        fracStart = ++i;
        while (i < t.size() && isDigit(t[i])) ++i;
        fracDigits = i - fracStart;
        if (fracDigits == 0) return false;
    }
    long long exponent = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
        if (i == t.size()) return false;
        for (; i < t.size(); ++i) {
            if (!isDigit(t[i])) return false;
            if (exponent < 1000000000) exponent = exponent * 10 + (t[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    if (i != t.size()) return false;
    // The value is 0.DIGITS x 10^magnitude, DIGITS its significant digits.
    std::string digits;
    long long magnitude = exponent;
    size_t lead = intStart;
    while (lead < intStart + intDigits && t[lead] == '0') ++lead;
    if (lead < intStart + intDigits) {
        magnitude += static_cast<long long>(intStart + intDigits - lead);
        digits.assign(t.substr(lead, intStart + intDigits - lead));
        digits.append(t.substr(fracStart, fracDigits));
    } else {
        size_t z = fracStart;
        while (z < fracStart + fracDigits && t[z] == '0') ++z;
        magnitude -= static_cast<long long>(z - fracStart);
        digits.assign(t.substr(z, fracStart + fracDigits - z));
    }
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    if (digits.empty() || magnitude < 309) return false;
    if (magnitude > 309) return true;
    // A double rounds to infinity from 2^1024 - 2^970 up (halfway past the largest double).
    static const char kInfinityFrom[] =
        "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286"
        "416692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069855571"
        "366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497792";
    std::string_view threshold(kInfinityFrom);
    while (threshold.back() == '0') threshold.remove_suffix(1);
    return std::string_view(digits) >= threshold;
}

// The text with every number that no double can hold put in a marker object; `changed`
// says whether there was one.
std::string markHugeNumbers(std::string_view text, bool& changed) {
    changed = false;
    std::string out;
    size_t copied = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                i += 2;
            } else {
                inString = c != '"';
                ++i;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
            ++i;
            continue;
        }
        if (c != '-' && !isDigit(c)) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && (std::strchr("+-.eE", text[end]) || isDigit(text[end]))) ++end;
        std::string_view token = text.substr(i, end - i);
        if (isHugeNumber(token)) {
            out.append(text.substr(copied, i - copied));
            out += "{\"number out of range\":\"";
            out.append(token);
            out += "\"}";
            copied = end;
            changed = true;
        }
        i = end;
    }
    if (changed) out.append(text.substr(copied));
    return out;
}

}  // namespace

std::optional<Json> parseJson(std::string_view text, std::string* error, const JsonLimits& limits) {
    if (error) error->clear();
    // The parser takes a NUL byte for the end of the input, which would let anything
    // after it through; valid JSON never holds a raw NUL.
    if (text.find('\0') != std::string_view::npos) {
        if (error) *error = "NUL byte in JSON text";
        return std::nullopt;
    }
    std::string marked;
    if (limits.keepHugeNumbers) {
        bool changed = false;
        marked = markHugeNumbers(text, changed);
        if (changed) text = marked;
    }
    // The no-throw parse, so that builds without exceptions (the browser's) read the same.
    Json j;
    BoundedBuilder sax(j, limits, error);
    if (Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::json::input_format_t::json, /*strict=*/true,
                        /*ignore_comments=*/false) &&
        !sax.failed())
        return j;
    if (error && error->empty()) *error = "unreadable JSON";
    return std::nullopt;
}

int jsonDepth(const Json& v) {
    int deepest = 0;
    std::vector<std::pair<const Json*, int>> todo{{&v, 0}};
    while (!todo.empty()) {
        auto [node, depth] = todo.back();
        todo.pop_back();
        if (!node->is_structured()) continue;
        deepest = std::max(deepest, depth + 1);
        for (const Json& child : *node) todo.emplace_back(&child, depth + 1);
    }
    return deepest;
}

std::string dumpBounded(const Json& v, std::size_t maxChars) {
    std::string out;
    struct Frame {
        const Json* node;
        Json::const_iterator it;
    };
    std::vector<Frame> stack;
    auto scalar = [&](const Json& s) {
        if (s.is_string() && s.get_ref<const std::string&>().size() > maxChars) {
            // Only the start can show: a megabyte string is not printed whole to be cut.
            Json head = s.get_ref<const std::string&>().substr(0, maxChars);
            out += head.dump(-1, ' ', false, Json::error_handler_t::replace);
        } else {
            out += s.dump(-1, ' ', false, Json::error_handler_t::replace);
        }
    };
    auto enter = [&](const Json& n) {
        if (!n.is_structured()) return scalar(n);
        out += n.is_object() ? '{' : '[';
        stack.push_back({&n, n.begin()});
    };
    enter(v);
    while (!stack.empty() && out.size() <= maxChars) {
        Frame& f = stack.back();
        if (f.it == f.node->end()) {
            out += f.node->is_object() ? '}' : ']';
            stack.pop_back();
            continue;
        }
        if (f.it != f.node->begin()) out += ',';
        const Json& child = *f.it;
        if (f.node->is_object()) out += Json(f.it.key()).dump(-1, ' ', false, Json::error_handler_t::replace) + ":";
        ++f.it;
        enter(child);  // may grow the stack: f is not used after this
    }
    if (out.size() > maxChars) {
        size_t end = maxChars;
        // Not inside a UTF-8 sequence.
        while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80) --end;
        out.resize(end);
        out += "…";
    }
    return out;
}

}  // namespace tr
