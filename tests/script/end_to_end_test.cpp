// The real server program with the example game mode of the ready server
// folder: the package loads from QN/content.xml, onServerStart and
// onConsoleInput reach it, it loads the hashing module, and the console's
// reload, unload and load commands act on it (an unsafe name is refused).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "../core/core_test_support.h"
#include "../core/server_process.h"

namespace {

using core_test::ServerProcess;

// Makes a private copy of the ready server folder, so the server can write its logs there without
// touching the build tree. mkdtemp replaces the six X characters in place, which is why the
// pattern is a writable array and not a literal pointer. The "/." after the source makes cp copy
// the folder's contents, so Scripts, Modules and the rest land directly in the new folder.
std::string CopyServerFolder() {
  char pattern[] = "/tmp/script_e2e_XXXXXX";
  std::string folder = mkdtemp(pattern);
  std::string command = "cp -r '" SERVER_BINARY_DIR "/server-folder/.' '" + folder + "'";
  if (system(command.c_str()) != 0) ADD_FAILURE() << "could not copy the server folder";
  return folder;
}

// Builds a printed line exactly as the console shows it, colour codes and line end included, so a
// match cannot stop in the middle of a longer line.
std::string Printed(const std::string& text) { return "\033[36;1mSCRIPT: \033[0;1m" + text + "\n"; }

}  // namespace

TEST(ScriptEndToEnd, ExampleGameModeRunsInTheRealServer) {
  std::string folder = CopyServerFolder();
  // The process id spreads concurrent runs over ports 20000 to 39999; id 45123 gives 20000 + 5123
  // = 25123.
  std::string port = std::to_string(20000 + getpid() % 20000);
  const char* arguments[] = {"server", "-port", port.c_str(), nullptr};
  {
    // The inner block ends the server object's life before the log is read and the folder is
    // deleted.
    ServerProcess server(folder, arguments);
    ASSERT_TRUE(server.Started());
    ASSERT_TRUE(server.WaitFor(Printed("Example mode: spawn point -1190.00 -380.00 10.00, 128 players at most")))
        << server.Text();
    // No wait is needed here: the text already has to hold this line by the time the spawn point
    // line has arrived.
    EXPECT_NE(server.Text().find(Printed("Example mode loaded (hashing module ready)")), std::string::npos);

    server.Type("hash abc\ndistance -1190 -380 13\n");
    // The point differs from the spawn point by 3 on one axis, so the distance is sqrt(0 + 0 + 9)
    // = 3.00. Waiting for the second command's reply means the first one's digests must be in the
    // text already.
    ASSERT_TRUE(server.WaitFor(Printed("Distance from the spawn point: 3.00"))) << server.Text();
    EXPECT_NE(server.Text().find(Printed("md5 900150983cd24fb0d6963f7d28e17f72 sha1 "
                                         "a9993e364706816aba3e25717850c26c9cd0d89d")),
              std::string::npos);

    // From inside Scripts, "../Scripts/example" leads to the real package folder, so it is the
    // form of the name that gets it refused and not a missing folder.
    server.Type(
        "reload_scripts\nunload_script example\nunload_script ../Scripts/example\n"
        "load_script ../Scripts/example\nload_script example\n");
    ASSERT_TRUE(server.WaitFor("example has been loaded successfully")) << server.Text();
    const std::string& text = server.Text();
    size_t reloaded = text.find(Printed("Example mode unloaded after 0 chat lines"));
    ASSERT_NE(reloaded, std::string::npos);
    // The search starts at the unload line, because the start-up has printed the same text once
    // before.
    EXPECT_NE(text.find(Printed("Example mode loaded (hashing module ready)"), reloaded), std::string::npos);
    EXPECT_NE(text.find("example has been unloaded successfully"), std::string::npos);
    EXPECT_EQ(text.find("../Scripts/example has been"), std::string::npos) << "an unsafe name does nothing";

    server.Type("quit\n");
    EXPECT_EQ(server.WaitForExit(), 0) << server.Text();
  }
  // Log lines carry a time stamp and no colour codes, so the match begins at the "> " that closes
  // the stamp.
  std::string log = core_test::ReadFile(folder + "/Logs/ScriptLog.log");
  EXPECT_NE(log.find("> md5 900150983cd24fb0d6963f7d28e17f72 sha1 a9993e364706816aba3e25717850c26c9cd0d89d\n"),
            std::string::npos)
      << log;
  std::string command = "rm -rf '" + folder + "'";
  EXPECT_EQ(system(command.c_str()), 0);
}
