/*
 * Counts equal error texts in a hash map keyed by the text without its place, along with a first
 * line for each. AddRow splits a row's errors into texts for Add, Merge folds in another tally,
 * and Top ranks a copy. Once the map is full, errors with new texts only raise one shared counter.
 * Nothing here locks, so threads need a tally each or a guard around a shared one.
 */
#include "QORTCLErrorTally.h"

#include <algorithm>

namespace
{
// Drops iWord followed by digits and ", " or ": " from the front of ioText.
bool DropPlace(std::string_view& ioText, std::string_view iWord)
{
  if (ioText.substr(0, iWord.size()) != iWord)
    return false;
  size_t i = iWord.size();
  size_t digits = i;
  while (i < ioText.size() && ioText[i] >= '0' && ioText[i] <= '9')
    ++i;
  if (i == digits || i + 2 > ioText.size() || (ioText[i] != ',' && ioText[i] != ':') || ioText[i + 1] != ' ')
    return false;
  ioText.remove_prefix(i + 2);
  return true;
}
} // namespace

std::string_view QORTCLErrorTally::Normalize(std::string_view iText)
{
  // The result points into iText and must not outlive it.
  std::string_view text = iText;
  if (DropPlace(text, "line "))
    DropPlace(text, "column ");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

void QORTCLErrorTally::Add(std::string_view iText, long long iLine)
{
  std::string_view text = Normalize(iText);
  _scratch.assign(text.data(), text.size());
  auto it = _texts.find(_scratch);
  if (it == _texts.end())
  {
    if (_texts.size() >= MaxTexts)
    {
      ++_other;
      return;
    }
    // Starts at 0 because the increment below counts this error too.
    it = _texts.emplace(_scratch, _Count{0, iLine}).first;
  }
  ++it->second.count;
}

void QORTCLErrorTally::AddRow(const QORA5::CsvRow& iRow)
{
  const QOROmxAny& errors = iRow.GetErrors();
  long long line = iRow.GetLineNumber();
  for (int i = 1; i <= errors.Size(); ++i)
  {
    const QOROmxAny& error = errors[i];
    int entries = error.MapSize();
    if (entries == 0)
    {
      Add(error.TextView(), line);
      continue;
    }
    // A map names its error by key: "badnbofcolumn: Record error : ...".
    for (int e = 1; e <= entries; ++e)
    {
      std::string text(error.MapKeyAt(e));
      text += ": ";
      // Normalized before joining, since behind the key the place is no longer at the front, where
      // Add would find it.
      text += Normalize(error.MapValueAt(e).TextView());
      Add(text, line);
    }
  }
}

void QORTCLErrorTally::Merge(QORTCLErrorTally& ioOther)
{
  for (auto& entry : ioOther._texts)
  {
    auto it = _texts.find(entry.first);
    if (it == _texts.end())
    {
      if (_texts.size() >= MaxTexts)
      {
        // The total stays right, but the text and its first line are lost.
        _other += entry.second.count;
        continue;
      }
      _texts.emplace(entry.first, entry.second);
    }
    else
    {
      it->second.count += entry.second.count;
      it->second.firstLine = std::min(it->second.firstLine, entry.second.firstLine);
    }
  }
  _other += ioOther._other;
  ioOther.Clear();
}

void QORTCLErrorTally::Clear()
{
  _texts.clear();
  _other = 0;
}

std::vector<QORTCLErrorTally::Entry> QORTCLErrorTally::Top(size_t iCount) const
{
  std::vector<Entry> all;
  all.reserve(_texts.size());
  for (const auto& entry : _texts)
    all.push_back(Entry{entry.first, entry.second.count, entry.second.firstLine});
  auto before = [](const Entry& a, const Entry& b) {
    if (a.count != b.count)
      return a.count > b.count;
    if (a.firstLine != b.firstLine)
      return a.firstLine < b.firstLine;
    // The last tie-break makes the result independent of the hash map's order.
    return a.text < b.text;
  };
  size_t n = std::min(iCount, all.size());
  std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n), all.end(), before);
  all.resize(n);
  return all;
}
