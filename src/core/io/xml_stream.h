#pragma once
// A pull reader of XML for the parts of a workbook, fed in chunks straight from the zip stream.
// Memory stays at one window (64 KiB, growing only for a single long tag up to MAX_TAG_BYTES)
// whatever the size of the part, where a document tree costs about fifteen times the XML: a
// worksheet that inflates to a gigabyte is read with a few hundred kilobytes.
//
// It reads what workbook writers produce: elements, attributes, character data with the five
// named entities and numeric character references, CDATA sections, comments, processing
// instructions and a document type declaration (skipped). End tags must match their start tags;
// a document that ends inside an element, a tag longer than MAX_TAG_BYTES or nesting deeper than
// MAX_DEPTH is malformed. Element and attribute names are given without their namespace prefix.
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vx::io {

// A malformed document; what() says why, in Portuguese.
class XmlError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class XmlStream {
  public:
    static constexpr size_t MAX_TAG_BYTES = size_t{1} << 20;
    static constexpr int MAX_DEPTH = 256;

    // `read` fills up to n bytes and returns how many; 0 at the end of the part.
    using Source = std::function<size_t(char* buffer, size_t n)>;
    explicit XmlStream(Source read);

    enum class Event { Start, End, Text, Done };
    // The next event. An empty element gives Start then End. Text may come in several pieces.
    Event next();

    // Of the last Start or End: the local name. Of the last Start: an attribute's decoded value
    // by local name ("" when absent).
    std::string_view name() const { return name_; }
    std::string_view attribute(std::string_view local) const;
    // Of the last Text: the decoded characters.
    std::string_view text() const { return text_; }
    // Elements open at the current position: after a Start the new element counts, after an
    // End it no longer does.
    int depth() const { return static_cast<int>(open_.size()); }

  private:
    size_t available() const { return end_ - pos_; }
    // Reads more input; false when the source is exhausted and nothing was added.
    bool fill();
    // Makes at least n bytes available from pos_ if the input has them.
    bool want(size_t n);
    // Skips past `terminator`, reading as needed; false at the end of the input.
    bool skip_past(std::string_view terminator);
    Event text_event();
    Event cdata_event();
    Event tag_event();
    void parse_start_tag(std::string_view tag);

    Source read_;
    std::vector<char> buf_;
    size_t pos_ = 0, end_ = 0;
    bool eof_ = false, in_cdata_ = false, pending_end_ = false;
    std::string name_, text_;
    std::vector<std::pair<std::string, std::string>> attributes_;
    size_t n_attributes_ = 0;
    std::vector<std::string> open_;  // qualified names of the open elements
};

}  // namespace vx::io
