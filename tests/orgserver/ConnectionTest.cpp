// connectTo against real HTTP servers on 127.0.0.1.

#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "app/MessagePage.h"
#include "orgserver/Connection.h"
#include "support/ManualMainQueue.h"
#include "support/RecordingHost.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

namespace lumivant {
namespace {

using testing::ClosedPort;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ManualMainQueue;
using testing::RecordingHost;
using testing::ScopedEnv;
using testing::TempDir;
using testing::TestHttpServer;

constexpr const char* kNoReadyAnswer = "它没有回应 /health/ready";

struct ConnectionTest : ::testing::Test {
  TempDir root;
  ScopedEnv home{"ORLATH_FRAMEWORK_HOME", root.str()};
  RecordingHost host;
  ManualMainQueue queue;
  TestHttpServer server;
  std::shared_ptr<AppDelegate> delegate = std::make_shared<AppDelegate>(host, queue, Bundle{});

  void SetUp() override {
    delegate->webView = host.createWebView(*delegate);
    delegate->window = host.createMainWindow(WindowSettings{}, *delegate->webView);
  }

  // Connects and runs the main queue until the outcome has been shown.
  void connect(const std::string& base) {
    delegate->connectTo(*Url::parse(base));
    ASSERT_TRUE(queue.runUntil([&] {
      return !host.log.loads.empty() || !host.log.htmlLoads.empty();
    })) << "connectTo showed nothing";
  }

  std::string failurePage(const std::string& base, const std::string& reason) const {
    return messagePageHtml(connectionFailureText(*Url::parse(base), reason, root.str()));
  }

  void expectLoaded(const std::string& base) {
    ASSERT_EQ(host.log.loads.size(), 1u);
    EXPECT_EQ(host.log.loads[0].url, base);
    EXPECT_EQ(host.log.loads[0].timeoutSeconds, 60.0);
    EXPECT_THAT(host.log.htmlLoads, IsEmpty());
    ASSERT_TRUE(delegate->origin.has_value());
    EXPECT_EQ(delegate->origin->absoluteString(), base);
  }

  void expectFailure(const std::string& base, const std::string& reason) {
    EXPECT_THAT(host.log.loads, IsEmpty());
    ASSERT_EQ(host.log.htmlLoads.size(), 1u);
    EXPECT_EQ(host.log.htmlLoads[0], failurePage(base, reason));
    EXPECT_FALSE(delegate->origin.has_value());
  }
};

TEST_F(ConnectionTest, AServerThatAnswers200IsLoadedAndBecomesTheOrigin) {
  server.answer("/health/ready", 200);
  const std::string base = server.origin() + "/";
  connect(base);
  EXPECT_THAT(server.requestedPaths(), ElementsAre("/health/ready"));
  expectLoaded(base);
}

TEST_F(ConnectionTest, A503ShowsTheMessagePageOnceWithoutRetrying) {
  server.answer("/health/ready", 503);
  const std::string base = server.origin() + "/";
  connect(base);
  expectFailure(base, kNoReadyAnswer);
  EXPECT_THAT(server.requestedPaths(), ElementsAre("/health/ready"));
  EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(ConnectionTest, A204IsNotReady) {
  server.answer("/health/ready", 204);
  const std::string base = server.origin() + "/";
  connect(base);
  expectFailure(base, kNoReadyAnswer);
}

TEST_F(ConnectionTest, AnUnknownPathIsNotReady) {
  const std::string base = server.origin() + "/";
  connect(base);
  EXPECT_THAT(server.requestedPaths(), ElementsAre("/health/ready"));
  expectFailure(base, kNoReadyAnswer);
}

TEST_F(ConnectionTest, ARedirectIsFollowedAndTheFinal200Counts) {
  server.redirect("/health/ready", "/moved/ready");
  server.answer("/moved/ready", 200);
  const std::string base = server.origin() + "/";
  connect(base);
  EXPECT_THAT(server.requestedPaths(), ElementsAre("/health/ready", "/moved/ready"));
  expectLoaded(base);  // the server URL itself, not where the probe went
}

TEST_F(ConnectionTest, ARedirectToA503IsNotReady) {
  server.redirect("/health/ready", "/moved/ready", 307);
  server.answer("/moved/ready", 503);
  const std::string base = server.origin() + "/";
  connect(base);
  EXPECT_THAT(server.requestedPaths(), ElementsAre("/health/ready", "/moved/ready"));
  expectFailure(base, kNoReadyAnswer);
}

TEST_F(ConnectionTest, ABaseWithAPathProbesUnderItAndLoadsItUnchanged) {
  server.answer("/app/health/ready", 200);
  const std::string base = server.origin() + "/app";
  connect(base);
  EXPECT_THAT(server.requestedPaths(), ElementsAre("/app/health/ready"));
  expectLoaded(base);
}

TEST_F(ConnectionTest, ABaseWithAPathAndATrailingSlashProbesTheSamePath) {
  server.answer("/app/health/ready", 200);
  const std::string base = server.origin() + "/app/";
  connect(base);
  EXPECT_THAT(server.requestedPaths(), ElementsAre("/app/health/ready"));
  expectLoaded(base);
}

TEST_F(ConnectionTest, AClosedPortShowsTheHttpClientsOwnDescription) {
  const ClosedPort closed;
  const std::string port = std::to_string(closed.port());
  const std::string base = "http://127.0.0.1:" + port + "/";
  connect(base);
  ASSERT_EQ(host.log.htmlLoads.size(), 1u);
  EXPECT_FALSE(delegate->origin.has_value());

  // The reason is libcurl's error text, which names the time the attempt took.
  const std::string marker = "{reason}";
  const std::string expected = failurePage(base, marker);
  const std::string before = expected.substr(0, expected.find(marker));
  const std::string after = expected.substr(before.size() + marker.size());
  const std::string& page = host.log.htmlLoads[0];
  ASSERT_TRUE(page.starts_with(before) && page.ends_with(after)) << page;
  const std::string reason = page.substr(before.size(), page.size() - before.size() - after.size());
  EXPECT_TRUE(reason.starts_with("Failed to connect to 127.0.0.1 port " + port + " after "))
      << reason;
  EXPECT_TRUE(reason.ends_with(std::string(": ") + curl_easy_strerror(CURLE_COULDNT_CONNECT)))
      << reason;
}

TEST_F(ConnectionTest, AServerWrittenWithAnotherFormOfItsAddressIsLoadedInTheEnginesForm) {
  server.answer("/lab/health/ready", 200);
  const std::string port = server.origin().substr(server.origin().rfind(':') + 1);
  connect("http://127.1:" + port + "/lab/");
  EXPECT_THAT(server.requestedPaths(), ElementsAre("/lab/health/ready"));
  expectLoaded("http://127.0.0.1:" + port + "/lab/");
}

TEST_F(ConnectionTest, TheMessagePageShowsNoPasswordOfTheServersUrl) {
  server.answer("/health/ready", 503);
  const std::string port = server.origin().substr(server.origin().rfind(':') + 1);
  connect("http://lab:s3cret-pw@127.0.0.1:" + port + "/");
  // The probe still went to the server the URL names.
  EXPECT_THAT(server.requestedPaths(), ElementsAre("/health/ready"));
  ASSERT_EQ(host.log.htmlLoads.size(), 1u);
  EXPECT_THAT(host.log.htmlLoads[0],
              ::testing::HasSubstr("连不上组织服务器 http://lab:***@127.0.0.1:" + port + "/\n"));
  EXPECT_THAT(host.log.htmlLoads[0], ::testing::Not(::testing::HasSubstr("s3cret-pw")));
}

TEST_F(ConnectionTest, TheFailureTextNamesTheDataRootAtTheTimeOfTheAnswer) {
  server.answer("/health/ready", 500);
  const std::string base = server.origin() + "/";
  TempDir later;
  delegate->connectTo(*Url::parse(base));
  {
    ScopedEnv moved("ORLATH_FRAMEWORK_HOME", later.str());
    ASSERT_TRUE(queue.runUntil([&] { return !host.log.htmlLoads.empty(); }));
  }
  EXPECT_THAT(host.log.htmlLoads[0],
              ::testing::HasSubstr("删掉 " + later.str() + "/server.json 再打开。"));
}

TEST_F(ConnectionTest, AnAnswerAfterTheDelegateIsGoneDoesNothing) {
  server.answer("/health/ready", 200);
  delegate->connectTo(*Url::parse(server.origin() + "/"));
  delegate.reset();
  ASSERT_TRUE(queue.runNext());
  EXPECT_THAT(host.log.loads, IsEmpty());
  EXPECT_THAT(host.log.htmlLoads, IsEmpty());
}

TEST_F(ConnectionTest, StartBackendWithAServerFileConnectsAndStartsNoLocalBackend) {
  server.answer("/app/health/ready", 200);
  testing::writeFile(root / "server.json", "{\"url\": \" " + server.origin() + "/app/\\n\"}");
  bool localStarted = false;
  auto withServer = std::make_shared<AppDelegate>(
      host, queue, Bundle{},
      [&](const std::string&, const std::string&, const std::string&) -> LocalStartOutcome {
        localStarted = true;
        return StartFailure{"not expected"};
      });
  withServer->webView = host.createWebView(*withServer);
  withServer->startBackend();
  ASSERT_TRUE(queue.runUntil([&] { return !host.log.loads.empty(); }));
  EXPECT_EQ(host.log.loads[0].url, server.origin() + "/app/");
  EXPECT_THAT(server.requestedPaths(), ElementsAre("/app/health/ready"));
  EXPECT_FALSE(localStarted);
  EXPECT_EQ(withServer->backend, nullptr);
}

}  // namespace
}  // namespace lumivant
