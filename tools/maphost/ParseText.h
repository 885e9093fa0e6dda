// Pieces shared by the map and scenario parsers: line reading with line numbers, numbers, and
// input echoed safely into messages.
#ifndef VEXAL_MAPHOST_PARSETEXT_H
#define VEXAL_MAPHOST_PARSETEXT_H

#include <istream>
#include <string>
#include <vector>

#include "MapFiles.h"

namespace maphost {

void StripRight(std::string& s);
std::vector<std::string> Words(const std::string& line);
bool ToLong(const std::string& s, long& value);

// Reads lines and keeps count, so every error can name its line.
class LineReader {
   public:
    LineReader(std::istream& in, const std::string& source) : m_In(in), m_Source(source) {}
    bool Next(std::string& line);
    int Line() const { return m_Line; }
    [[noreturn]] void Fail(const std::string& message, int line = -1) const;
    long Number(const std::string& word, long lo, long hi, const char* what) const;

   private:
    std::istream& m_In;
    const std::string& m_Source;
    int m_Line = 0;
};

}  // namespace maphost

#endif
