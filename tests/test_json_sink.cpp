// The decoder's JSON sink against RapidJSON's Writer on the cleaned texts: the same bytes for
// every kind of byte a reply text can hold, at every place of a sixteen-byte block.
#include "json_sink_reference.h"

#include "QORTCLJsonSink.h"

#include "QORPLMBase64Converter.h"
#include "QORPlatformConversions.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace
{
std::string Hex(std::string_view iText)
{
  std::string out;
  char buf[4];
  for (unsigned char c : iText)
  {
    std::snprintf(buf, sizeof(buf), "%02X", c);
    out += buf;
  }
  return out;
}

// Writes iText as a key and as a string in both sinks; the lines must be equal and parse back
// into the cleaned text.
void ExpectSameText(std::string_view iText)
{
  QORTCLJsonSink sink;
  json_sink_reference::Sink reference;
  for (QORA5RecordSink* s : {static_cast<QORA5RecordSink*>(&sink), static_cast<QORA5RecordSink*>(&reference)})
  {
    s->StartObject();
    s->Key(iText);
    s->String(iText);
    s->EndObject();
  }
  ASSERT_EQ(sink.View(), reference.View()) << "text " << Hex(iText);
  std::vector<std::string> texts;
  ASSERT_TRUE(json_sink_reference::Parse(sink.View(), texts)) << sink.View();
  const std::string clean = json_sink_reference::Clean(iText);
  EXPECT_EQ(texts, (std::vector<std::string>{clean, clean})) << "text " << Hex(iText);
}

TEST(JsonSink, TextsAsRapidJsonWritesThem)
{
  const std::string_view cases[] = {
    "",
    "plain text",
    "quote \" and backslash \\ and slash /",
    "\b\t\n\f\r",
    std::string_view("\0\x01\x1F\x7F", 4),
    "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",   // two, three and four bytes
    "\x80",                                         // lone continuation byte
    "\xC0\x80",                                     // overlong NUL
    "\xE0\x80\xAF",                                 // overlong slash
    "\xED\xA0\x80",                                 // surrogate
    "\xF4\x90\x80\x80",                             // above U+10FFFF
    "\xF8\x88\x80\x80\x80",                         // five-byte form
    "\xFF\xFE",                                     // never in UTF-8
    "ends in the middle \xE2\x82",                  // cut sequence at the end
    "\xE2\x82 then text",                           // cut sequence before ASCII
    "\xC3\xA9\xC3",                                 // valid, then cut
    "\xC3\x22",                                     // a lead byte before a quote
  };
  for (std::string_view c : cases)
    ExpectSameText(c);
}

TEST(JsonSink, EverySpecialByteAtEveryPlaceOfABlock)
{
  // Plain runs around one special byte, across the sixteen- and eight-byte paths.
  const std::string specials[] = {"\"", "\\", "\n", std::string(1, '\0'), "\x1F", "\xC3\xA9", "\xE2\x82\xAC",
                                  "\xF0\x9F\x98\x80", "\x80", "\xC3", "\xFF"};
  for (const std::string& s : specials)
    for (size_t before = 0; before <= 33; ++before)
      for (size_t after : {0, 1, 7, 8, 15, 16, 17})
        ExpectSameText(std::string(before, 'a') + s + std::string(after, 'b'));
}

TEST(JsonSink, EveryByteValue)
{
  std::string all;
  for (int c = 0; c < 256; ++c)
    all.push_back(static_cast<char>(c));
  ExpectSameText(all);
  for (int c = 0; c < 256; ++c)
    ExpectSameText(std::string(20, 'x') + static_cast<char>(c) + std::string(20, 'y'));
}

TEST(JsonSink, StructureAndNumbersAsRapidJsonWritesThem)
{
  QORTCLJsonSink sink;
  json_sink_reference::Sink reference;
  for (QORA5RecordSink* s : {static_cast<QORA5RecordSink*>(&sink), static_cast<QORA5RecordSink*>(&reference)})
  {
    s->StartObject();
    s->Key("numbers");
    s->StartArray();
    for (long long v : {0LL, 7LL, -1LL, 1234567890123LL, LLONG_MAX, LLONG_MIN, LLONG_MIN + 1})
      s->Int(v);
    // Every count of digits, at both ends, of both signs.
    for (long long p = 1; p <= LLONG_MAX / 10; p *= 10)
      for (long long v : {p * 10 - 1, p * 10, p * 10 + 1})
      {
        s->Int(v);
        s->Int(-v);
      }
    s->EndArray();
    s->Key("empty");
    s->StartObject();
    s->EndObject();
    s->Key("nested");
    s->StartArray();
    s->StartArray();
    s->EndArray();
    s->StartObject();
    s->Key("a");
    s->Bool(true);
    s->Key("b");
    s->Bool(false);
    s->Key("c");
    s->Null();
    s->EndObject();
    s->String("last");
    s->EndArray();
    s->EndObject();
  }
  EXPECT_EQ(sink.View(), reference.View());
}

TEST(JsonSink, DirectWritersAsTheGenericEvents)
{
  // Literal members, UUIDs and Base64 texts written in place: the same line as the generic
  // events with the platform's conversions.
  // Up to 20 bytes: Base64's steps of six and of three bytes with every tail.
  const unsigned char bytes[] = {0x00, 0x9F, 0xFF, 0x10, 0xA5, 0x5A, 0x7E, 0x01, 0xFE, 0x80,
                                 0x7F, 0x3C, 0xC3, 0x00, 0xFF, 0x55, 0xAA, 0x0F, 0xF0, 0x99};
  for (size_t n = 0; n <= sizeof(bytes); ++n)
  {
    unsigned char id[16];
    for (int i = 0; i < 16; ++i)
      id[i] = static_cast<unsigned char>(bytes[(i + n) % sizeof(bytes)] ^ (i * 17));
    const QORUuid uuid(id);
    const QORBinary binary(n, bytes);
    const long long number = static_cast<long long>(n) * 1000 - 3;
    QORTCLJsonSink direct;
    direct.StartObject();
    direct.MemberInt("n", number);
    direct.MemberBool("b", n % 2 == 0);
    // A UUID or a Base64 text written in place, as the box renderer writes them.
    const auto uuidInPlace = [&] {
      QORTCLJsonSink::Cursor out(direct);
      out.Finish(out.Uuid(out.Begin(35), uuid));
    };
    direct.KeyLiteral("u");
    uuidInPlace();
    direct.KeyLiteral("data");
    {
      QORTCLJsonSink::Cursor out(direct);
      out.Finish(out.Base64(out.Begin(1), binary.GetData(), binary.GetSize()));
    }
    direct.KeyLiteral("list");
    direct.StartArray();
    uuidInPlace();
    direct.Value(QOROmxAny(uuid));
    direct.Value(QOROmxAny(static_cast<int>(number)));
    direct.EndArray();
    direct.EndObject();
    json_sink_reference::Sink reference;
    char hex[32];
    QOROmx::UuidToHex(uuid, hex, 32, 0);
    reference.StartObject();
    reference.Key("n");
    reference.Int(number);
    reference.Key("b");
    reference.Bool(n % 2 == 0);
    reference.Key("u");
    reference.String(std::string_view(hex, 32));
    reference.Key("data");
    reference.String(QORPLMBase64Converter::QORBinaryToBase64String(binary).View());
    reference.Key("list");
    reference.StartArray();
    reference.String(std::string_view(hex, 32));
    reference.String(std::string_view(hex, 32));
    reference.Int(number);
    reference.EndArray();
    reference.EndObject();
    EXPECT_EQ(direct.View(), reference.View()) << n;
  }
}

// Lines written in place at the end of a buffer of lines: the same text as lines appended to a
// string, across the buffer's growth and an outlier line; a line not ended leaves nothing.
TEST(JsonSink, LinesInPlaceAsAppendedLines)
{
  QORTCLJsonSink sink;
  QORTCLJsonLines lines;
  std::string appended;
  const std::string big(3 << 20, 'q');
  const auto write = [&](int i) {
    sink.StartObject();
    sink.MemberInt("i", i);
    sink.KeyLiteral("t");
    sink.String(i == 7 ? big : std::string(static_cast<size_t>(i % 50), 'x'));
    sink.KeyLiteral("list");
    sink.StartArray();
    sink.Value(QOROmxAny(i));
    sink.EndArray();
    sink.EndObject();
  };
  for (int i = 0; i < 400; ++i)
  {
    if (i % 3 == 1)
    {
      // Left in the middle of its object, as when writing throws: taken off again.
      QORTCLJsonSink::LineIn line(sink, lines);
      sink.StartObject();
      sink.KeyLiteral("cut");
      sink.StartArray();
      sink.String(std::string(static_cast<size_t>(i * 40), 'c'));
    }
    {
      QORTCLJsonSink::LineIn line(sink, lines);
      write(i);
      line.End();
    }
    sink.Clear();
    write(i);
    sink.AppendLineTo(appended);
    ASSERT_EQ(lines.View(), appended) << i;
  }
  lines.Clear();
  {
    QORTCLJsonSink::LineIn line(sink, lines);
    write(3);
    line.End();
  }
  appended.clear();
  sink.Clear();
  write(3);
  sink.AppendLineTo(appended);
  EXPECT_EQ(lines.View(), appended) << "a cleared buffer of lines starts again";
}

TEST(JsonSink, LinesAreIndependent)
{
  QORTCLJsonSink sink;
  std::string out;
  // An outlier line larger than the buffer the sink keeps, then ordinary lines.
  const std::string big(3 << 20, 'z');
  sink.Clear();
  sink.StartArray();
  sink.String(big);
  sink.EndArray();
  sink.AppendLineTo(out);
  EXPECT_EQ(out, "[\"" + big + "\"]\n");
  for (int i = 0; i < 600; ++i)
  {
    out.clear();
    sink.Clear();
    sink.StartArray();
    sink.Int(i);
    sink.String("x");
    sink.EndArray();
    sink.AppendLineTo(out);
    ASSERT_EQ(out, "[" + std::to_string(i) + ",\"x\"]\n");
  }
}
} // namespace
