/*
 * Turns a byte source into XML start, end and text events while holding only a sliding window of
 * the input. Unread bytes lie between pos_ and end_ in buf_; fill() moves them to the front and
 * reads behind them, so a view into the buffer is dead after a fill. next() looks at the first
 * unread byte and hands over to text_event, cdata_event or tag_event, skipping comments,
 * instructions and declarations itself. open_ holds the qualified names of the open elements,
 * against which end tags and the end of input are checked.
 */
#include "core/io/xml_stream.h"

#include <cstring>

namespace vx::io {
namespace {

constexpr size_t WINDOW = 64 * 1024;

// Cuts at the last colon, so "r:id" gives "id"; a name without a prefix comes back whole. The
// result is a view into the argument.
std::string_view _local(std::string_view qname) {
    auto colon = qname.rfind(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

bool _blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Zero, surrogates and values past 0x10FFFF become U+FFFD, so the branches below see only
// encodable code points. For example 0xE9 takes the two-byte branch and gives C3 A9.
void _append_utf8(std::string& out, unsigned long cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Appends raw character data with its references replaced; an unknown reference stays as it is.
void _decode(std::string_view raw, std::string& out) {
    size_t i = 0;
    while (i < raw.size()) {
        size_t amp = raw.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(raw.substr(i));
            return;
        }
        out.append(raw.substr(i, amp - i));
        size_t semi = raw.find(';', amp);
        // A semicolon more than 12 characters away cannot close a reference worth decoding (the
        // longest plain one, "&#x10FFFF;", has it 9 away), so the ampersand is kept as text and
        // scanning resumes right after it. text_event relies on the same limit.
        if (semi == std::string_view::npos || semi - amp > 12) {
            out += '&';
            i = amp + 1;
            continue;
        }
        std::string_view ref = raw.substr(amp + 1, semi - amp - 1);
        bool known = true;
        if (ref == "lt") {
            out += '<';
        } else if (ref == "gt") {
            out += '>';
        } else if (ref == "amp") {
            out += '&';
        } else if (ref == "quot") {
            out += '"';
        } else if (ref == "apos") {
            out += '\'';
        } else if (ref.size() >= 2 && ref[0] == '#') {
            bool hex = ref[1] == 'x' || ref[1] == 'X';
            unsigned long cp = 0;
            size_t k = hex ? 2 : 1;
            // "&#x;" has no digits after the prefix, so it counts as unknown and is copied
            // unchanged.
            known = k < ref.size();
            for (; k < ref.size() && known; ++k) {
                char c = ref[k];
                int d = c >= '0' && c <= '9'          ? c - '0'
                        : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                      : -1;
                // With d = -1 the next line wraps cp, but that value goes unused: known ends the
                // loop and bars the append.
                if (d < 0) known = false;
                cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(d);
                if (cp > 0x10FFFF) cp = 0x110000;  // stays out of range, no overflow
            }
            // A well-formed number outside Unicode still counts as known and comes out as U+FFFD,
            // unlike an unknown name, which is copied as written.
            if (known) _append_utf8(out, cp);
        } else {
            known = false;
        }
        if (!known) out.append(raw.substr(amp, semi - amp + 1));
        i = semi + 1;
    }
}

}  // namespace

XmlStream::XmlStream(Source read) : read_(std::move(read)), buf_(WINDOW) {}

std::string_view XmlStream::attribute(std::string_view local) const {
    // attributes_ may hold leftovers of earlier tags beyond n_attributes_, so the count bounds the
    // search, not the vector's size. If two attributes share a local name, the first in the tag
    // wins.
    for (size_t i = 0; i < n_attributes_; ++i)
        if (_local(attributes_[i].first) == local) return attributes_[i].second;
    return {};
}

// Changes pos_ and may reallocate buf_: callers must recompute pointers and views afterwards,
// while offsets relative to pos_ stay valid.
bool XmlStream::fill() {
    if (eof_) return false;
    if (pos_ > 0) {
        std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    // Unread bytes are already at the front here, so a full buffer means that one unconsumed
    // stretch takes all of it; only then does it grow.
    if (end_ == buf_.size()) {
        if (buf_.size() >= MAX_TAG_BYTES + WINDOW) throw XmlError("marcação XML longa demais");
        buf_.resize(buf_.size() * 2);
    }
    size_t n = read_(buf_.data() + end_, buf_.size() - end_);
    // A read of 0 is final: eof_ keeps the source from being called again.
    if (n == 0) {
        eof_ = true;
        return false;
    }
    end_ += n;
    return true;
}

bool XmlStream::want(size_t n) {
    while (available() < n)
        if (!fill()) return false;
    return true;
}

bool XmlStream::skip_past(std::string_view terminator) {
    while (true) {
        std::string_view window(buf_.data() + pos_, available());
        size_t at = window.find(terminator);
        if (at != std::string_view::npos) {
            pos_ += at + terminator.size();
            return true;
        }
        // Keep the bytes that may begin the terminator.
        size_t keep = std::min(available(), terminator.size() - 1);
        // For "-->" the last two bytes stay, so a "--" at the end of the window still matches when
        // ">" arrives. Dropping the rest keeps a long comment from growing the buffer.
        pos_ = end_ - keep;
        if (!fill()) return false;
    }
}

XmlStream::Event XmlStream::next() {
    // An empty element was left on open_ by its Start, so the caller saw it counted in depth(); it
    // is popped here, before its End is reported.
    if (pending_end_) {
        pending_end_ = false;
        open_.pop_back();
        return Event::End;  // name_ is still the element's
    }
    while (true) {
        if (in_cdata_) return cdata_event();
        if (available() == 0 && !fill()) {
            if (!open_.empty()) throw XmlError("XML incompleto");
            return Event::Done;
        }
        if (buf_[pos_] != '<') {
            Event e = text_event();
            // An empty text_ means that text_event only refilled the window, so the loop looks at
            // the input again.
            if (!text_.empty()) return e;
            continue;
        }
        if (!want(2)) throw XmlError("XML incompleto");
        const char c = buf_[pos_ + 1];
        if (c == '!') {
            // The result is ignored on purpose: near the end of the input head is merely shorter
            // and the comparisons below cope with that.
            want(9);
            std::string_view head(buf_.data() + pos_, std::min<size_t>(available(), 9));
            if (head.starts_with("<!--")) {
                pos_ += 4;
                if (!skip_past("-->")) throw XmlError("comentário XML sem fim");
            } else if (head == "<![CDATA[") {
                pos_ += 9;
                in_cdata_ = true;
            } else {
                // A document type declaration, its internal subset in brackets included.
                int brackets = 0;
                ++pos_;
                while (true) {
                    if (available() == 0 && !fill()) throw XmlError("declaração XML sem fim");
                    char d = buf_[pos_++];
                    if (d == '[') ++brackets;
                    if (d == ']') --brackets;
                    // In <!DOCTYPE a [<!ENTITY b "c">]> the first '>' comes at bracket level 1 and
                    // is passed over; the second, at level 0, ends the declaration.
                    if (d == '>' && brackets <= 0) break;
                }
            }
            continue;
        }
        if (c == '?') {
            pos_ += 2;
            if (!skip_past("?>")) throw XmlError("instrução XML sem fim");
            continue;
        }
        return tag_event();
    }
}

// Returns the text up to the next '<' or, when the window has none, what is there so far, so a
// long text arrives in pieces.
XmlStream::Event XmlStream::text_event() {
    text_.clear();
    std::string_view window(buf_.data() + pos_, available());
    size_t lt = window.find('<');
    std::string_view raw = lt == std::string_view::npos ? window : window.substr(0, lt);
    if (lt == std::string_view::npos) {
        // A reference cut by the end of the window waits for the rest of it.
        size_t amp = raw.rfind('&');
        // With "a &am" at the end of the window, "a " is delivered now and "&am" stays unread. A
        // tail of more than 12 characters is not held back, since _decode would not accept it as a
        // reference anyway.
        if (amp != std::string_view::npos && raw.find(';', amp) == std::string_view::npos &&
            raw.size() - amp <= 12 && !eof_)
            raw = raw.substr(0, amp);
        if (raw.empty()) {
            if (fill()) return Event::Text;  // nothing yet: the caller asks again
            // The input ended with a cut reference. The view is taken again because fill() may
            // have moved the bytes, and _decode then keeps them as they stand.
            raw = std::string_view(buf_.data() + pos_, available());
        }
    }
    _decode(raw, text_);
    pos_ += raw.size();
    return Event::Text;
}

XmlStream::Event XmlStream::cdata_event() {
    text_.clear();
    while (true) {
        std::string_view window(buf_.data() + pos_, available());
        size_t at = window.find("]]>");
        if (at != std::string_view::npos) {
            text_.assign(window.substr(0, at));
            pos_ += at + 3;
            in_cdata_ = false;
            return Event::Text;
        }
        // The last two bytes are held back because they may begin "]]>". CDATA content is copied
        // without decoding, so "&lt;" in it stays four characters.
        if (window.size() > 2) {
            text_.assign(window.substr(0, window.size() - 2));
            pos_ += text_.size();
            return Event::Text;
        }
        if (!fill()) throw XmlError("seção CDATA sem fim");
    }
}

XmlStream::Event XmlStream::tag_event() {
    // The whole tag must be in the window; '>' inside quoted values does not end it.
    size_t i = 1;
    char quote = 0;
    while (true) {
        // i counts from pos_, so it still points at the same byte after fill() has shifted the
        // window.
        if (pos_ + i >= end_) {
            if (!fill()) throw XmlError("XML incompleto");
            continue;
        }
        char c = buf_[pos_ + i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        }
        ++i;
    }
    // This view stays good through parse_start_tag because nothing refills the window until the
    // next event is asked for.
    std::string_view tag(buf_.data() + pos_ + 1, i - 1);  // without '<' and '>'
    pos_ += i + 1;
    if (!tag.empty() && tag[0] == '/') {
        tag.remove_prefix(1);
        while (!tag.empty() && _blank(tag.back())) tag.remove_suffix(1);
        // The comparison uses the qualified name, so "x:row" is not closed by "row", even though
        // both report the local name "row".
        if (open_.empty() || open_.back() != tag)
            throw XmlError("marca de fim sem a marca de início correspondente");
        name_.assign(_local(tag));
        open_.pop_back();
        return Event::End;
    }
    parse_start_tag(tag);
    return Event::Start;
}

void XmlStream::parse_start_tag(std::string_view tag) {
    // The slash is removed before the attributes are parsed, or it would be taken for the start of
    // an attribute name.
    bool empty = !tag.empty() && tag.back() == '/';
    if (empty) tag.remove_suffix(1);
    size_t k = 0;
    while (k < tag.size() && !_blank(tag[k])) ++k;
    std::string_view qname = tag.substr(0, k);
    if (qname.empty()) throw XmlError("marca XML sem nome");
    if (tag.find('<') != std::string_view::npos) throw XmlError("marca XML malformada");
    name_.assign(_local(qname));
    n_attributes_ = 0;
    while (k < tag.size()) {
        while (k < tag.size() && _blank(tag[k])) ++k;
        if (k >= tag.size()) break;
        size_t eq = tag.find('=', k);
        if (eq == std::string_view::npos) throw XmlError("atributo XML sem valor");
        std::string_view an = tag.substr(k, eq - k);
        while (!an.empty() && _blank(an.back())) an.remove_suffix(1);
        k = eq + 1;
        while (k < tag.size() && _blank(tag[k])) ++k;
        if (k >= tag.size() || (tag[k] != '"' && tag[k] != '\''))
            throw XmlError("atributo XML sem aspas");
        char q = tag[k];
        size_t close = tag.find(q, k + 1);
        if (close == std::string_view::npos) throw XmlError("atributo XML sem aspas");
        // Slots are reused from tag to tag and the vector never shrinks, which spares allocating
        // strings anew for each element.
        if (n_attributes_ == attributes_.size()) attributes_.emplace_back();
        auto& [stored_name, value] = attributes_[n_attributes_++];
        stored_name.assign(an);
        value.clear();
        _decode(tag.substr(k + 1, close - k - 1), value);
        k = close + 1;
    }
    // Checked before the push, so 256 elements may be open and the 257th throws.
    if (open_.size() >= static_cast<size_t>(MAX_DEPTH)) throw XmlError("XML aninhado demais");
    open_.emplace_back(qname);
    pending_end_ = empty;
}

}  // namespace vx::io
