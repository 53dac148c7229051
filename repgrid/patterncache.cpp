// Input patterns on PCRE2.
#include "repgrid/patterncache.h"

// PCRE2 needs the code unit width before its header is included; 8 selects the byte-wide
// functions, so the bytes of a std::string go to the library as UTF-8 as they stand.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <map>
#include <memory>
#include <mutex>

#include "platform/exceptions.h"

namespace tarq {

namespace {

// Far beyond any pattern a form writes; keeps a damaged file from making
// the compiler chew on megabytes.
constexpr PCRE2_SIZE kMaxPatternLength = 64 * 1024;
// Enough for any sane pattern over a cell's text by orders of magnitude,
// small enough that a runaway pattern gives up within milliseconds.
constexpr uint32_t kMatchLimit = 1000000;
constexpr uint32_t kDepthLimit = 10000;
// The heap limit is given in kibibytes, so 16 * 1024 allows a match 16 MiB of backtracking memory.
constexpr uint32_t kHeapLimitKiB = 16 * 1024;

// Falls back to "error " and the number when the library has no message for the code or the
// message does not fit the buffer; both give a negative result.
std::string ErrorText(int code) {
  PCRE2_UCHAR buffer[256];
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "error " + std::to_string(code);
  return reinterpret_cast<const char*>(buffer);
}

// Owns one compiled expression and frees it in the destructor; copying is deleted so that the code
// is freed once only.
class TCompiledPattern {
 public:
  explicit TCompiledPattern(const std::string& pattern) {
    if (pattern.size() > kMaxPatternLength)
      throw Exception("The input pattern is too long (" + std::to_string(pattern.size()) + " bytes)");
    // Anchoring makes the whole text match, so "\d+" becomes "^\d+$" and "12a" fails.
    const std::string whole = "^" + pattern + "$";
    std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> context(
        pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
    if (!context) throw Exception("No memory to compile the input pattern \"" + pattern + "\"");
    // The two added anchors count towards the limit, so the plus 2 leaves the pattern itself its
    // full length.
    pcre2_set_max_pattern_length(context.get(), kMaxPatternLength + 2);
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(whole.data()), whole.size(),
                          PCRE2_UTF | PCRE2_NEVER_BACKSLASH_C, &error, &offset, context.get());
    if (!code_) {
      // The offset counts in the text compiled, which has "^" in front.
      const PCRE2_SIZE at = offset > 0 ? offset - 1 : 0;
      throw Exception("The input pattern \"" + pattern + "\" is not valid at offset " + std::to_string(at) +
                      ": " + ErrorText(error));
    }
  }
  ~TCompiledPattern() { pcre2_code_free(code_); }
  TCompiledPattern(const TCompiledPattern&) = delete;
  TCompiledPattern& operator=(const TCompiledPattern&) = delete;

  // Each call makes its own match context and match data, so threads sharing one compiled
  // expression share nothing that the match writes.
  bool Match(const std::string& pattern, std::string_view text) const {
    std::unique_ptr<pcre2_match_context, decltype(&pcre2_match_context_free)> context(
        pcre2_match_context_create(nullptr), &pcre2_match_context_free);
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(code_, nullptr), &pcre2_match_data_free);
    if (!context || !data) throw Exception("No memory to check a text against \"" + pattern + "\"");
    pcre2_set_match_limit(context.get(), kMatchLimit);
    pcre2_set_depth_limit(context.get(), kDepthLimit);
    pcre2_set_heap_limit(context.get(), kHeapLimitKiB);
    const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data.get(),
                               context.get());
    if (rc >= 0) return true;
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    // Any other negative code lands here, such as a hit on the match, depth or heap limit, or text
    // that is not valid UTF-8.
    throw Exception("The text could not be checked against the input pattern \"" + pattern +
                    "\": " + ErrorText(rc));
  }

 private:
  pcre2_code* code_ = nullptr;
};

class TPatternCache {
 public:
  // The cache is built on the first call, and C++ constructs a function-local static only once,
  // even when the first calls come from several threads at once.
  static TPatternCache& Instance() {
    static TPatternCache cache;
    return cache;
  }

  std::shared_ptr<const TCompiledPattern> Obtain(const std::string& pattern) {
    {
      std::lock_guard lock(mutex_);
      if (auto it = patterns_.find(pattern); it != patterns_.end()) return it->second;
    }
    // Compiled outside the lock; a second thread compiling the same text
    // meanwhile only wastes its own work.
    auto compiled = std::make_shared<const TCompiledPattern>(pattern);
    std::lock_guard lock(mutex_);
    // emplace leaves an existing entry as it is, so when another thread stored the same text
    // first, its expression is returned and this one is dropped.
    return patterns_.emplace(pattern, std::move(compiled)).first->second;
  }

  int Count() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(patterns_.size());
  }

 private:
  TPatternCache() = default;

  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const TCompiledPattern>> patterns_;
};

}  // namespace

// A compile error is raised from the constructor before emplace is reached, so a failed pattern is
// never stored.
void CompilePattern(const std::string& pattern) { TPatternCache::Instance().Obtain(pattern); }

bool MatchPattern(const std::string& pattern, std::string_view text) {
  return TPatternCache::Instance().Obtain(pattern)->Match(pattern, text);
}

int CachedPatternCount() { return TPatternCache::Instance().Count(); }

}  // namespace tarq
