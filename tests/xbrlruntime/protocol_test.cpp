// The entry table and the rules every command shares: error records instead
// of crashes, packed bodies of "^" commands, paths kept inside their root,
// the busy text, and a callback that may call the runtime again.
#include <sqlite3.h>

#include <atomic>
#include <cstring>

#include <filesystem>
#include <thread>

#include "platform/endian.h"
#include "tests/xbrlruntime/runtimefixture.h"

namespace tarq::test {
namespace {

// Tests of the rules the runtime's entry points share. Most tests call Process2 directly with raw
// request bodies, counting callbacks and reading error records from the answer. They check the
// following: every failure answers exactly one callback and a "\r\n"-prefixed error record. Packed
// "^" commands also pack their error answers. Place paths are resolved against the data root, and
// any that lead out of it are refused. A write held by another sqlite connection answers the busy
// text. The callback may call the runtime again, and threads may run commands at once.
TEST(RuntimeEntry, TaxisParserRefusesFormulasWithAReasonWithinTheBuffer) {
  char buffer[1024];
  std::memset(buffer, 'x', sizeof buffer);
  // Unlike the taxis test helper's "! " marker, the raw reason is written here, with no prefix.
  EXPECT_EQ(Runtime().CreateTaxisParser("[dem:A] +", buffer), 0);
  EXPECT_EQ(std::string(buffer), "Ошибка в формуле, позиция 10: неожиданный конец формулы");
  // The reason is terminated inside the buffer, not run to its end.
  EXPECT_LT(std::strlen(buffer), sizeof buffer);
  Runtime().Process();  // exported and harmless
}

TEST_F(RuntimeTest, UnknownCommandAnswersAnErrorRecordAndCallsBackOnce) {
  // An unknown command answers an error naming it and never creates the place's file.
  TCall call("NO_SUCH_COMMAND", Place());
  auto answer = Run(call);
  EXPECT_EQ(answer->Callbacks, 1);
  EXPECT_NE(answer->Error.find("NO_SUCH_COMMAND"), std::string::npos);
  // The error answer's body is one record holding an empty line and then the error text.
  EXPECT_EQ(answer->ErrorRecords(), "\r\n" + answer->Error);
  EXPECT_FALSE(Exists(Place()));
}

TEST_F(RuntimeTest, MalformedRequestsGetErrorRecords) {
  struct Case {
    const char* name;
    const char* command;
    std::function<void(TMemoryStream&)> body;
  };
  const std::string place = Place();
  // Each body breaks the request differently. One gives an integer where the place string belongs,
  // another has too few arguments, another a text length far past the body. A stream length of all
  // ones reads as -1, and one command expects a packed body but gets a plain one.
  const Case cases[] = {
      {"empty body", "GET_LOCKS", [](TMemoryStream&) {}},
      {"place of the wrong tag", "GET_LOCKS",
       [](TMemoryStream& s) { TtarqWriter(s).WriteInteger(5); }},
      {"missing argument", "SET_INSTANCE_INFO",
       [&](TMemoryStream& s) {
         TtarqWriter w(s);
         w.WriteString(place);
         w.WriteString("general");
       }},
      {"text longer than the body", "GET_LOCKS",
       [](TMemoryStream& s) {
         uint8_t item[5] = {tagString};
         PutLE32(item + 1, 1000000);
         s.WriteBuffer(item, sizeof item);
       }},
      {"negative stream size", "PUT_MODEL_STREAM",
       [&](TMemoryStream& s) {
         TtarqWriter w(s);
         w.WriteString(place);
         w.WriteString("F1");
         w.WriteString("1.0");
         w.WriteStrings(nullptr);
         uint8_t item[5] = {tagStream, 0xFF, 0xFF, 0xFF, 0xFF};
         s.WriteBuffer(item, sizeof item);
       }},
      {"unpacked body for a packed command", "^GET_STREAM",
       [&](TMemoryStream& s) { TtarqWriter(s).WriteString(place); }},
      {"packed block cut short", "^GET_STREAM", [](TMemoryStream& s) {
         uint8_t head[6] = {0x00, 0x10, 0x00, 0x00, 1, 2};
         s.WriteBuffer(head, sizeof head);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream request;
    c.body(request);
    request.SetPosition(0);
    TMemoryStream raw;
    TTestStream in(request);
    TTestStream out(raw);
    TAnswer answer;
    // Process2 is called directly so the test can write bodies that TCall would never produce.
    Runtime().Process2(c.command, in.Get(), out.Get(), 0, "c:\\xbrl-reps", "", 15,
                       [](const char* m, void* u) {
                         static_cast<TAnswer*>(u)->Error = m;
                         ++static_cast<TAnswer*>(u)->Callbacks;
                       },
                       &answer);
    EXPECT_EQ(answer.Callbacks, 1);
    // Answers of "^" commands are packed and must be unpacked before their records can be read.
    if (std::string(c.command).starts_with('^'))
      UnpackBody(raw, answer.Body);
    else
      answer.Body.LoadFromStream(raw);
    EXPECT_EQ(answer.ErrorRecords(), "\r\n" + answer.Error);
  }
  EXPECT_FALSE(Exists(place));
}

TEST_F(RuntimeTest, NullStreamsAndNamesDoNotCrash) {
  int calls = 0;
  auto count = [](const char*, void* u) { ++*static_cast<int*>(u); };
  // A null command, null streams and null names still answer once through the callback, so two
  // calls count 2. The third call passes no callback and must simply return.
  Runtime().Process2(nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0, count, &calls);
  Runtime().Process2("GET_LOCKS", nullptr, nullptr, 0, nullptr, nullptr, 0, count, &calls);
  Runtime().Process2("GET_LOCKS", nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(calls, 2);
}

TEST_F(RuntimeTest, ErrorAnswersOfPackedCommandsArePackedToo) {
  TCall call("^PUT_STREAM", Place());  // the data file cannot be written as a file
  TMemoryStream content;
  content.WriteBuffer("x", 1);
  call.Args().WriteStream(content);
  auto answer = Run(call);
  EXPECT_NE(answer->Error, "");
  EXPECT_EQ(answer->ErrorRecords(), "\r\n" + answer->Error);
}

TEST_F(RuntimeTest, PathsAreCheckedAndKeptInsideTheDataRoot) {
  // root/link is a symbolic link to a directory outside the root, so a path through it leads out
  // even though its text stays inside.
  std::filesystem::create_directories(File("root/a"));
  std::filesystem::create_directories(File("outside"));
  std::filesystem::create_symlink(File("outside"), File("root/link"));
  const std::string root = File("root");
  struct Case {
    std::string dataRoot;
    std::string place;
    bool accepted;
  };
  // With the first data root only absolute paths that stay put pass. With a real root, relative
  // paths with backslashes resolve inside it, while root + "x" is a sibling directory that merely
  // shares the prefix.
  const Case cases[] = {
      {"c:\\xbrl-reps", root + "/a/x.txt", true},
      {"c:\\xbrl-reps", "a/x.txt", false},                  // relative without a root
      {"c:\\xbrl-reps", root + "/a/../../outside/x.txt", false},
      {"c:\\xbrl-reps", "c:\\a\\x.txt", false},
      {root, root + "/a/x.txt", true},
      {root, "a\\x.txt", true},                            // relative to the root
      {root, File("outside/x.txt"), false},
      {root, "link/x.txt", false},                         // a link leading out
      {root, root + "x/a.txt", false},                     // a sibling sharing the prefix
      {root, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataRoot + " | " + c.place);
    TCall call("FILE_ATTRIBUTES", c.place);
    TCallOptions options;
    options.DataRoot = c.dataRoot;
    auto answer = call.Run(options);
    EXPECT_EQ(answer->Error.empty(), c.accepted) << answer->Error;
  }
}

TEST_F(RuntimeTest, DataCommandsNameADataFile) {
  // A file that is not a data file is refused as a place and is not created.
  TCall call("SET_INSTANCE_INFO", File("elsewhere.db"));
  call.Args().WriteString("general");
  call.Args().WriteString("version");
  call.Args().WriteString("1.0");
  auto answer = Run(call);
  EXPECT_NE(answer->Error, "");
  EXPECT_FALSE(Exists(File("elsewhere.db")));
}

TEST_F(RuntimeTest, AFileOfAnotherKindIsRefusedAsDataFile) {
  std::filesystem::create_directories(std::filesystem::path(Place()).parent_path());
  TMemoryStream junk;
  // 50 bytes of plain text in place of a database file.
  junk.WriteBuffer("not a database at all, just text that fills a page", 50);
  junk.SaveToFile(Place());
  TCall call("GET_LOCKS", Place());
  EXPECT_NE(Run(call)->Error, "");
}

TEST_F(RuntimeTest, AWriteHeldByAnotherProcessAnswersTheBusyText) {
  SetInfo(Place(), "general", "version", "1.0");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(Place().c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once and holds it until ROLLBACK, so writers are
  // blocked while readers still go on.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  // Readers go on while the file is being written.
  EXPECT_EQ(Infos(Place(), "version"), "general=1.0\r\n");

  TCall call("SET_INSTANCE_INFO", Place());
  call.Args().WriteString("general");
  call.Args().WriteString("version");
  call.Args().WriteString("2.0");
  auto answer = Run(call);
  // The busy text is fixed and compared exactly.
  EXPECT_EQ(answer->Error, "Database file is busy by other process");
  EXPECT_EQ(answer->ErrorRecords(), "\r\nDatabase file is busy by other process");

  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // The refused write left nothing behind.
  EXPECT_EQ(Infos(Place(), "version"), "general=1.0\r\n");
  // A busy place is no failure of the runtime: nothing is logged.
  EXPECT_EQ(Logs(Place(), 1), "");
}

// The callback runs after the failed command released the data file: a
// write from inside it succeeds instead of waiting for itself.
TEST_F(RuntimeTest, TheCallbackMayCallTheRuntimeAgain) {
  // State reaches the callback through the user pointer.
  struct State {
    std::string place;
    std::string inner;
  } state{Place(), "not run"};
  TMemoryStream request;
  {
    TtarqWriter w(request);
    w.WriteString(Place());
    // Missing arguments make the command fail, so the callback runs with its error.
    w.WriteString("general");  // the field and value are missing
  }
  request.SetPosition(0);
  TMemoryStream raw;
  TTestStream in(request);
  TTestStream out(raw);
  // The file is created first, so it exists when the failed command opens it.
  SetInfo(Place(), "general", "version", "1.0");
  Runtime().Process2(
      "SET_INSTANCE_INFO", in.Get(), out.Get(), 0, "c:\\xbrl-reps", "", 15,
      [](const char*, void* user) {
        auto* s = static_cast<State*>(user);
        TCall again("SET_INSTANCE_INFO", s->place);
        again.Args().WriteString("general");
        again.Args().WriteString("version");
        again.Args().WriteString("2.0");
        s->inner = again.Run()->Error;
      },
      &state);
  // An empty inner error and version 2.0 show the inner write went through.
  EXPECT_EQ(state.inner, "");
  EXPECT_EQ(Infos(Place(), "version"), "general=2.0\r\n");
}

TEST_F(RuntimeTest, ThreadsRunCommandsAtOnce) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 20;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    // Each thread writes its own field, "part" plus its number, so no thread overwrites another.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        TCall call("SET_INSTANCE_INFO", Place());
        call.Args().WriteString("part" + std::to_string(t));
        call.Args().WriteString("n");
        call.Args().WriteString(std::to_string(i));
        // Any failure is counted here as well as reported, since ADD_FAILURE from a thread does
        // not stop the test.
        if (auto e = call.Run(Options())->Error; !e.empty()) { ++failures; ADD_FAILURE() << e; }
        TCall read("GET_LOCKS", Place());
        if (auto e = read.Run(Options())->Error; !e.empty()) { ++failures; ADD_FAILURE() << e; }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  std::string expected;
  // The last round writes kRounds - 1 = 19, and the fields are listed in order part0 to part5.
  for (int t = 0; t < kThreads; ++t) expected += "part" + std::to_string(t) + "=19\r\n";
  EXPECT_EQ(Infos(Place(), "n"), expected);
}

}  // namespace
}  // namespace tarq::test
