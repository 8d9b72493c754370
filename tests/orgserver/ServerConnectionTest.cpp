// The organisation server connection against real HTTP servers on 127.0.0.1.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orgserver/ServerConnection.h"

#include "support/ManualMainQueue.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

namespace lumivant {
namespace {

using testing::ClosedPort;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::ManualMainQueue;
using testing::TempDir;
using testing::TestHttpServer;

constexpr const char* kNoReadyAnswer = "它没有回应 /health/ready";

// Each probe runs on a thread of its own, as in the shell; its answer only
// counts once the test runs the main queue.
struct ServerConnectionTest : ::testing::Test {
  TempDir root;
  ManualMainQueue queue;
  TestHttpServer server;
  std::shared_ptr<ServerConnection> connection =
      std::make_shared<ServerConnection>(queue, detachedThreadExecutor(), root.str());
  std::vector<std::string> ready, failures;

  void SetUp() override {
    connection->onReady = [this](const Url& url) { ready.push_back(url.absoluteString()); };
    connection->onFailure = [this](const ServerUnreachable& page) {
      failures.push_back(messageText(page));
    };
  }

  // Connects and runs the main queue until the outcome has been reported.
  void connect(const std::string& base) {
    connection->connectTo(*Url::parse(base));
    ASSERT_TRUE(queue.runUntil([&] { return !ready.empty() || !failures.empty(); }))
        << "connectTo reported nothing";
  }

  // The page's text for a server that answered other than 200 (reason
  // kNoReadyAnswer), or with the transport error as the reason.
  std::string failureText(const std::string& base, const std::string& reason) const {
    std::optional<std::string> transportError;
    if (reason != kNoReadyAnswer) transportError = reason;
    return messageText(ServerUnreachable{*Url::parse(base), transportError, root.str()});
  }

  void expectLoaded(const std::string& base) {
    EXPECT_THAT(ready, ElementsAre(base));
    EXPECT_THAT(failures, IsEmpty());
  }

  void expectFailure(const std::string& base, const std::string& reason) {
    EXPECT_THAT(ready, IsEmpty());
    EXPECT_THAT(failures, ElementsAre(failureText(base, reason)));
  }
};

TEST_F(ServerConnectionTest, AServerThatAnswers200IsLoadedAndBecomesTheOrigin) {
  server.answer("/health/ready", 200);
  const std::string base = server.origin() + "/";
  connect(base);
  EXPECT_THAT(server.requestedPaths(), ElementsAre("/health/ready"));
  expectLoaded(base);
}

TEST_F(ServerConnectionTest, A503ShowsTheMessagePageOnceWithoutRetrying) {
  server.answer("/health/ready", 503);
  const std::string base = server.origin() + "/";
  connect(base);
  expectFailure(base, kNoReadyAnswer);
  EXPECT_THAT(server.requestedPaths(), ElementsAre("/health/ready"));
  EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(ServerConnectionTest, A204IsNotReady) {
  server.answer("/health/ready", 204);
  const std::string base = server.origin() + "/";
  connect(base);
  expectFailure(base, kNoReadyAnswer);
}

TEST_F(ServerConnectionTest, AnUnknownPathIsNotReady) {
  const std::string base = server.origin() + "/";
  connect(base);
  EXPECT_THAT(server.requestedPaths(), ElementsAre("/health/ready"));
  expectFailure(base, kNoReadyAnswer);
}

TEST_F(ServerConnectionTest, ARedirectIsFollowedAndTheFinal200Counts) {
  server.redirect("/health/ready", "/moved/ready");
  server.answer("/moved/ready", 200);
  const std::string base = server.origin() + "/";
  connect(base);
  EXPECT_THAT(server.requestedPaths(), ElementsAre("/health/ready", "/moved/ready"));
  expectLoaded(base);  // the server URL itself, not where the probe went
}

TEST_F(ServerConnectionTest, ARedirectToA503IsNotReady) {
  server.redirect("/health/ready", "/moved/ready", 307);
  server.answer("/moved/ready", 503);
  const std::string base = server.origin() + "/";
  connect(base);
  EXPECT_THAT(server.requestedPaths(), ElementsAre("/health/ready", "/moved/ready"));
  expectFailure(base, kNoReadyAnswer);
}

TEST_F(ServerConnectionTest, ABaseWithAPathProbesUnderItAndLoadsItUnchanged) {
  server.answer("/app/health/ready", 200);
  const std::string base = server.origin() + "/app";
  connect(base);
  EXPECT_THAT(server.requestedPaths(), ElementsAre("/app/health/ready"));
  expectLoaded(base);
}

TEST_F(ServerConnectionTest, ABaseWithAPathAndATrailingSlashProbesTheSamePath) {
  server.answer("/app/health/ready", 200);
  const std::string base = server.origin() + "/app/";
  connect(base);
  EXPECT_THAT(server.requestedPaths(), ElementsAre("/app/health/ready"));
  expectLoaded(base);
}

TEST_F(ServerConnectionTest, AClosedPortShowsTheHttpClientsOwnDescription) {
  const ClosedPort closed;
  const std::string port = std::to_string(closed.port());
  const std::string base = "http://127.0.0.1:" + port + "/";
  connect(base);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_THAT(ready, IsEmpty());

  // The reason is the HTTP client's own text for the refused connection.
  const std::string marker = "{reason}";
  const std::string expected = failureText(base, marker);
  const std::string before = expected.substr(0, expected.find(marker));
  const std::string after = expected.substr(before.size() + marker.size());
  const std::string& page = failures[0];
  ASSERT_TRUE(page.starts_with(before) && page.ends_with(after)) << page;
  const std::string reason = page.substr(before.size(), page.size() - before.size() - after.size());
  EXPECT_THAT(reason, HasSubstr("127.0.0.1")) << reason;
  EXPECT_THAT(reason, HasSubstr(std::strerror(ECONNREFUSED))) << reason;
}

// The probe of an https address, made by probe_once in a process of its own
// (see there), without the leak check. What it got comes back on its output.
std::string probeInAProcessOfItsOwn(const std::string& url) {
  const std::string command =
      "ASAN_OPTIONS=detect_leaks=0 '" + std::string(PROBE_ONCE) + "' '" + url + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> output(::popen(command.c_str(), "r"), ::pclose);
  if (!output) return "popen failed";
  std::string answer;
  char buffer[512];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, output.get())) > 0;)
    answer.append(buffer, got);
  return answer;
}

TEST_F(ServerConnectionTest, AnHttpsServerIsProbedOverTls) {
  // A plain HTTP server cannot take part in a TLS handshake: the answer is
  // the TLS layer's own, so the probe spoke TLS and sent no plain request.
  server.answer("/health/ready", 200);
  const std::string port = server.origin().substr(server.origin().rfind(':') + 1);
  const std::string answer = probeInAProcessOfItsOwn("https://127.0.0.1:" + port + "/health/ready");
  EXPECT_THAT(answer, HasSubstr("TLS"));
  EXPECT_THAT(server.requestedPaths(), ::testing::Not(::testing::Contains("/health/ready")));
}

TEST_F(ServerConnectionTest, AServerWrittenWithAnotherFormOfItsAddressIsLoadedInTheEnginesForm) {
  server.answer("/lab/health/ready", 200);
  const std::string port = server.origin().substr(server.origin().rfind(':') + 1);
  connect("http://127.1:" + port + "/lab/");
  EXPECT_THAT(server.requestedPaths(), ElementsAre("/lab/health/ready"));
  expectLoaded("http://127.0.0.1:" + port + "/lab/");
}

TEST_F(ServerConnectionTest, TheMessagePageShowsNoPasswordOfTheServersUrl) {
  server.answer("/health/ready", 503);
  const std::string port = server.origin().substr(server.origin().rfind(':') + 1);
  connect("http://lab:s3cret-pw@127.0.0.1:" + port + "/");
  // The probe still went to the server the URL names.
  EXPECT_THAT(server.requestedPaths(), ElementsAre("/health/ready"));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_THAT(failures[0],
              ::testing::HasSubstr("连不上组织服务器 http://lab:***@127.0.0.1:" + port + "/\n"));
  EXPECT_THAT(failures[0], ::testing::Not(::testing::HasSubstr("s3cret-pw")));
}

TEST_F(ServerConnectionTest, TheFailureTextNamesTheDataRootItWasGiven) {
  server.answer("/health/ready", 500);
  connect(server.origin() + "/");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_THAT(failures[0], ::testing::HasSubstr("删掉 " + root.str() + "/server.json 再打开。"));
}

TEST_F(ServerConnectionTest, AnAnswerAfterTheConnectionIsGoneDoesNothing) {
  server.answer("/health/ready", 200);
  connection->connectTo(*Url::parse(server.origin() + "/"));
  connection.reset();
  ASSERT_TRUE(queue.runNext());
  EXPECT_THAT(ready, IsEmpty());
  EXPECT_THAT(failures, IsEmpty());
}

}  // namespace
}  // namespace lumivant
