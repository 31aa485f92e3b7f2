/*
 * Backs JsonWriter with RapidJSON: one string buffer fed by a compact or an indented writer,
 * chosen once by the layout. Every public call goes through Impl::With to that writer. Strings
 * pass through ValidUtf8 first, and numbers that are not finite become null. Reset empties the
 * buffer and restarts both writers, so one JsonWriter can write several values in turn.
 */
#include "core/JsonWriter.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/Utf8.h"

namespace {

constexpr unsigned kIndent = 2;

}  // namespace

struct JsonWriter::Impl {
    explicit Impl(Layout layout) : layout(layout) { Reset(); }

    // Empties the buffer, then reattaches both writers to it so that a new top-level value can
    // start, and sets the indented writer's two-space indent and default format.
    void Reset() {
        buffer.Clear();
        compact.Reset(buffer);
        pretty.Reset(buffer);
        pretty.SetIndent(' ', kIndent);
        // RapidJSON 1.1.0's writer made without an output leaves its format
        // options unset.
        pretty.SetFormatOptions(rapidjson::kFormatDefault);
    }

    // Runs `write` on the writer of the layout.
    template <typename Write>
    void With(Write write) {
        if (layout == Layout::kIndented) {
            write(pretty);
        } else {
            write(compact);
        }
    }

    Layout layout;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> compact;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> pretty;
};

JsonWriter::JsonWriter(Layout layout) : impl(std::make_unique<Impl>(layout)) {}
JsonWriter::~JsonWriter() = default;

JsonWriter& JsonWriter::BeginObject() {
    impl->With([](auto& w) { w.StartObject(); });
    return *this;
}

JsonWriter& JsonWriter::EndObject() {
    impl->With([](auto& w) { w.EndObject(); });
    return *this;
}

JsonWriter& JsonWriter::BeginArray() {
    impl->With([](auto& w) { w.StartArray(); });
    return *this;
}

JsonWriter& JsonWriter::EndArray() {
    impl->With([](auto& w) { w.EndArray(); });
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
    const std::string valid = ValidUtf8(name);
    // The explicit length lets an embedded zero byte be written rather than end the key.
    impl->With([&](auto& w) { w.Key(valid.data(), static_cast<rapidjson::SizeType>(valid.size()), true); });
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
    const std::string valid = ValidUtf8(text);
    impl->With([&](auto& w) { w.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()), true); });
    return *this;
}

JsonWriter& JsonWriter::String(const char* text) {
    // A null pointer becomes JSON null instead of a string_view built from null.
    return text != nullptr ? String(std::string_view(text)) : Null();
}

JsonWriter& JsonWriter::StringOrNull(std::string_view text) { return text.empty() ? Null() : String(text); }

JsonWriter& JsonWriter::Int(int64_t number) {
    impl->With([&](auto& w) { w.Int64(number); });
    return *this;
}

// For example, 7 writes 7, while 0 and -3 write null.
JsonWriter& JsonWriter::PositiveOrNull(int64_t number) { return number > 0 ? Int(number) : Null(); }

JsonWriter& JsonWriter::Number(double number, std::optional<int> decimals) {
    // JSON has no text for them.
    if (!std::isfinite(number)) return Null();
    impl->With([&](auto& w) {
        // The cap covers only this Double call and is then put back to RapidJSON's default, so
        // later numbers are not capped; for example, 3.14159 with decimals 2 writes 3.14.
        if (decimals) w.SetMaxDecimalPlaces(*decimals);
        w.Double(number);
        w.SetMaxDecimalPlaces(rapidjson::Writer<rapidjson::StringBuffer>::kDefaultMaxDecimalPlaces);
    });
    return *this;
}

JsonWriter& JsonWriter::Float(float number) {
    if (!std::isfinite(number)) return Null();
    // The float's shortest digits, as the double they spell.
    char digits[32];
    // to_chars writes the float's shortest round-trip digits, with one byte kept for the
    // terminator strtod needs; for example, 0.1f gives "0.1", which reads back as the double 0.1,
    // so Number writes 0.1 instead of 0.10000000149011612.
    const auto written = std::to_chars(digits, digits + sizeof digits - 1, number);
    *written.ptr = 0;
    return Number(std::strtod(digits, nullptr));
}

JsonWriter& JsonWriter::Bool(bool value) {
    impl->With([&](auto& w) { w.Bool(value); });
    return *this;
}

JsonWriter& JsonWriter::Null() {
    impl->With([](auto& w) { w.Null(); });
    return *this;
}

bool JsonWriter::Complete() const {
    // Only the layout's writer has seen the calls, so only its state counts.
    return impl->layout == Layout::kIndented ? impl->pretty.IsComplete() : impl->compact.IsComplete();
}

// Copies the buffer by its size; the writer keeps its text until Reset.
std::string JsonWriter::Text() const { return std::string(impl->buffer.GetString(), impl->buffer.GetSize()); }

void JsonWriter::Reset() { impl->Reset(); }
