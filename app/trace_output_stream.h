#pragma once
// The call trace writes to a std::ostream and flushes after every line; this
// stream hands what it has of whole lines to a TextOutput at each flush.
#include <ostream>
#include <streambuf>
#include <string>

#include "text_output.h"

namespace qlm {

class TraceOutputStream final : public std::ostream {
 public:
  explicit TraceOutputStream(TextOutput& output) : std::ostream(&buffer_), buffer_(output) {}

 private:
  class LineBuffer final : public std::streambuf {
   public:
    explicit LineBuffer(TextOutput& output) : output_(output) {}

   protected:
    int_type overflow(int_type c) override {
      if (!traits_type::eq_int_type(c, traits_type::eof())) text_ += traits_type::to_char_type(c);
      return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      text_.append(s, static_cast<std::size_t>(n));
      return n;
    }
    int sync() override {
      const std::size_t end = text_.rfind('\n');
      if (end != std::string::npos) {
        output_.write(std::string_view(text_).substr(0, end + 1));
        text_.erase(0, end + 1);
      }
      return 0;
    }

   private:
    TextOutput& output_;
    std::string text_;
  };

  LineBuffer buffer_;
};

}  // namespace qlm
