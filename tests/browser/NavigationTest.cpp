// The navigation component: the base it judges against and the side effects
// it carries out.

#include <gmock/gmock.h>

#include "browser/ComponentFixture.h"
#include "browser/Navigation.h"

namespace lumivant {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct NavigationTest : testing::ComponentTest {
  Navigation navigation{host, *webView, *window};
  NavigationActionPolicy decide(const std::string& url,
                                NavigationType type = NavigationType::linkActivated,
                                bool download = false) {
    return navigation.decideAction(NavigationAction{url, type, download, /*isUserGesture=*/true});
  }
};

TEST_F(NavigationTest, AClickedOutsideLinkIsHandedToTheSystemAndCancelled) {
  navigation.setBase(Url::parse("http://127.0.0.1:8765/"));
  EXPECT_EQ(decide("https://example.org/paper?id=1"), NavigationActionPolicy::cancel);
  EXPECT_THAT(host.log.opened, ElementsAre("https://example.org/paper?id=1"));
  EXPECT_THAT(host.log.loads, IsEmpty());
  EXPECT_THAT(host.log.alerts, IsEmpty());
}

TEST_F(NavigationTest, EveryGestureHandsOverOnceAndItsEchoesNotAgain) {
  navigation.setBase(Url::parse("http://127.0.0.1:8765/"));
  const auto click = [&](const std::string& url, GestureId gesture) {
    return navigation.decideAction(
        NavigationAction{url, NavigationType::linkActivated, false, true, gesture});
  };
  EXPECT_EQ(click("https://example.org/a", 1), NavigationActionPolicy::cancel);
  EXPECT_EQ(click("https://example.org/b", 2), NavigationActionPolicy::cancel);
  EXPECT_EQ(click("mailto:lab@example.org", 3), NavigationActionPolicy::cancel);
  EXPECT_EQ(click("https://example.org/burst", 3), NavigationActionPolicy::cancel);
  EXPECT_THAT(host.log.opened, ElementsAre("https://example.org/a", "https://example.org/b",
                                           "mailto:lab@example.org"));
}

TEST_F(NavigationTest, ALinkOpenedFromTheContextMenuGoesWhereItsClickWould) {
  navigation.setBase(Url::parse("http://127.0.0.1:8765/"));
  navigation.openLinkChosen("https://example.org/paper", 4);
  navigation.openLinkChosen("http://127.0.0.1:8765/tree", 5);
  navigation.openLinkChosen("file:///etc/passwd", 6);
  EXPECT_THAT(host.log.opened, ElementsAre("https://example.org/paper"));
  ASSERT_EQ(host.log.loads.size(), 1u);
  EXPECT_EQ(host.log.loads[0].url, "http://127.0.0.1:8765/tree");
}

TEST_F(NavigationTest, SendingAFormAgainWaitsForTheUsersYes) {
  navigation.setBase(Url::parse("http://127.0.0.1:8765/"));
  host.log.history = {{"http://127.0.0.1:8765/form"}, {}, "http://127.0.0.1:8765/results"};
  const auto resubmit = [&] {
    return decide("http://127.0.0.1:8765/results", NavigationType::formResubmitted);
  };
  EXPECT_EQ(resubmit(), NavigationActionPolicy::cancel);
  EXPECT_EQ(resubmit(), NavigationActionPolicy::cancel) << "its frame's, while asking";
  ASSERT_EQ(host.log.alerts.size(), 1u) << "one question";
  EXPECT_EQ(host.log.alerts[0].messageText, "要重新提交表单吗？");
  EXPECT_EQ(host.log.alerts[0].informativeText, "重新提交会把刚才的数据再发送一次。");
  EXPECT_THAT(host.log.alerts[0].buttons, ElementsAre("取消", "重新提交")) << "取消 the default";

  host.log.pendingAlerts[0](kAlertFirstButtonReturn);  // 取消
  EXPECT_THAT(host.log.calls, ::testing::Not(::testing::Contains("reload")));
  EXPECT_EQ(resubmit(), NavigationActionPolicy::cancel) << "asked again";
  host.log.pendingAlerts[1](kAlertFirstButtonReturn + 1);  // 重新提交
  EXPECT_THAT(host.log.calls, ::testing::Contains("reload"));
  EXPECT_EQ(resubmit(), NavigationActionPolicy::allow) << "the reload that was agreed to";
  EXPECT_EQ(resubmit(), NavigationActionPolicy::cancel) << "the next one asks again";
  EXPECT_EQ(decide("http://127.0.0.1:8765/tree", NavigationType::reload),
            NavigationActionPolicy::allow)
      << "a page got without a form reloads without a question";

  // Back to a form's result: agreeing goes back again, not reloads.
  host.log.pendingAlerts.back()(kAlertFirstButtonReturn);
  host.log.calls.clear();
  host.log.history = {{"http://127.0.0.1:8765/results"}, {}, "http://127.0.0.1:8765/tree"};
  EXPECT_EQ(resubmit(), NavigationActionPolicy::cancel);
  host.log.pendingAlerts.back()(kAlertFirstButtonReturn + 1);
  EXPECT_THAT(host.log.calls, ::testing::Contains("goBackOrForward -1"));
  EXPECT_THAT(host.log.calls, ::testing::Not(::testing::Contains("reload")));
  EXPECT_EQ(resubmit(), NavigationActionPolicy::allow);

  // The move agreed to never came back here (the page came from the
  // back/forward cache): the next page's commit ends the agreement, and a
  // later reload of a form's result, of that page or another, asks again.
  const auto postedElsewhere = [&] {
    return decide("http://127.0.0.1:8765/other-results", NavigationType::formResubmitted);
  };
  EXPECT_EQ(resubmit(), NavigationActionPolicy::cancel);
  host.log.pendingAlerts.back()(kAlertFirstButtonReturn + 1);
  EXPECT_EQ(postedElsewhere(), NavigationActionPolicy::cancel) << "agreed for another page";
  host.log.pendingAlerts.back()(kAlertFirstButtonReturn);
  navigation.pageCommitted();
  const size_t asked = host.log.alerts.size();
  EXPECT_EQ(resubmit(), NavigationActionPolicy::cancel);
  EXPECT_EQ(host.log.alerts.size(), asked + 1);
}

TEST_F(NavigationTest, APageThatClosesAfterAClickReturnsWhereTheUserCameFrom) {
  navigation.setBase(Url::parse("http://127.0.0.1:8765/"));
  navigation.pageClosedItsWindow(/*afterUserGesture=*/false);
  EXPECT_THAT(host.log.calls, IsEmpty()) << "a page may not send the user away on its own";

  host.log.history = {{"http://127.0.0.1:8765/notebooks/a.ipynb", "http://127.0.0.1:8765/tree#",
                       "http://127.0.0.1:8765/tree"},
                      {},
                      "http://127.0.0.1:8765/notebooks/a.ipynb"};
  navigation.pageClosedItsWindow(true);
  EXPECT_THAT(host.log.calls, ElementsAre("goBackOrForward -2")) << "to the page before";

  host.log.calls.clear();
  host.log.history = {{"about:blank"}, {}, "http://127.0.0.1:8765/notebooks/a.ipynb"};
  navigation.pageClosedItsWindow(true);
  EXPECT_THAT(host.log.calls, ElementsAre("load http://127.0.0.1:8765/")) << "the first page";
}

TEST_F(NavigationTest, AnAddressTheSystemCannotOpenIsAlertedWithItsReason) {
  navigation.setBase(Url::parse("http://127.0.0.1:8765/"));
  host.handOverFailure = "Operation not supported";
  decide("https://user:secret@example.org/paper");
  ASSERT_EQ(host.log.alerts.size(), 1u);
  EXPECT_EQ(host.log.alerts[0].messageText,
            "没能用系统打开这个地址：https://user:***@example.org/paper");
  EXPECT_EQ(host.log.alerts[0].informativeText, "Operation not supported");
}

TEST_F(NavigationTest, AStandInsFirstNavigationIsCarriedOutAsAClickHere) {
  navigation.setBase(Url::parse("http://127.0.0.1:8765/"));
  EXPECT_TRUE(navigation.createWebViewFor(
      NavigationAction{std::nullopt, NavigationType::other, false, /*isUserGesture=*/true, 7}));
  EXPECT_THAT(host.log.calls, IsEmpty()) << "opening a stand-in does nothing yet";

  navigation.openedWindowNavigation(
      NavigationAction{"http://127.0.0.1:8765/export/report.csv", NavigationType::other});
  navigation.openedWindowNavigation(
      NavigationAction{"https://example.org/help", NavigationType::other, false, false, 7});
  navigation.openedWindowNavigation(NavigationAction{"file:///etc/passwd"});
  EXPECT_THAT(host.log.calls, ElementsAre("load http://127.0.0.1:8765/export/report.csv",
                                          "openExternally https://example.org/help"));
}

TEST_F(NavigationTest, DataFileTelFormsAndScriptsGoNowhere) {
  navigation.setBase(Url::parse("http://127.0.0.1:8765/"));
  EXPECT_EQ(decide("data:text/html,<p>x</p>"), NavigationActionPolicy::cancel);
  EXPECT_EQ(decide("file:///etc/passwd"), NavigationActionPolicy::cancel);
  EXPECT_EQ(decide("tel:+861012345678"), NavigationActionPolicy::cancel);
  EXPECT_EQ(decide("https://example.org/", NavigationType::formSubmitted),
            NavigationActionPolicy::cancel);
  EXPECT_EQ(decide("https://example.org/", NavigationType::other), NavigationActionPolicy::cancel);
  EXPECT_EQ(navigation.decideAction(NavigationAction{}), NavigationActionPolicy::cancel);
  EXPECT_THAT(host.log.calls, IsEmpty());
}

TEST_F(NavigationTest, OnlyTheMessagePageIsLocalBeforeThereIsABase) {
  EXPECT_EQ(decide("about:blank", NavigationType::other), NavigationActionPolicy::allow);
  EXPECT_EQ(decide("http://127.0.0.1:8765/", NavigationType::other),
            NavigationActionPolicy::cancel);
}

TEST_F(NavigationTest, TheBaseFollowsTheOrigin) {
  navigation.setBase(Url::parse("http://lab.example:8080/app/"));
  EXPECT_EQ(decide("http://lab.example:8080/app/x", NavigationType::other),
            NavigationActionPolicy::allow);
  EXPECT_EQ(decide("http://lab.example:8080/app/x.zip", NavigationType::other, true),
            NavigationActionPolicy::download);
  navigation.setBase(Url::parse("http://lab.example:9090/app/"));
  EXPECT_EQ(decide("http://lab.example:8080/app/x", NavigationType::other),
            NavigationActionPolicy::cancel);
  EXPECT_EQ(decide("http://lab.example:9090/app/x", NavigationType::other),
            NavigationActionPolicy::allow);
}

TEST_F(NavigationTest, EveryRefusedNavigationIsReportedWithItsTarget) {
  std::vector<std::string> refused;
  navigation.onRefused = [&](const std::string& target) { refused.push_back(target); };
  navigation.setBase(Url::parse("http://127.0.0.1:8765/"));
  decide("http://127.0.0.1:8765/ok", NavigationType::other);
  decide("http://127.0.0.1:9/login", NavigationType::other);
  decide("https://example.org/");               // handed over, and refused here all the same
  navigation.decideAction(NavigationAction{});  // no address: nothing to report
  EXPECT_THAT(refused, ElementsAre("http://127.0.0.1:9/login", "https://example.org/"));
}

TEST_F(NavigationTest, ResponsesThatCannotBeShownBecomeDownloads) {
  EXPECT_EQ(navigation.decideResponse({false, std::nullopt}), NavigationResponsePolicy::download);
  EXPECT_EQ(navigation.decideResponse({true, std::nullopt}), NavigationResponsePolicy::allow);
}

TEST_F(NavigationTest, ANewWindowLinkToALocalPageLoadsInTheOneWebView) {
  navigation.setBase(Url::parse("http://127.0.0.1:8765/"));
  navigation.createWebViewFor(
      {"http://127.0.0.1:8765/report?id=3#top", NavigationType::linkActivated});
  ASSERT_EQ(host.log.loads.size(), 1u);
  EXPECT_EQ(host.log.loads[0].url, "http://127.0.0.1:8765/report?id=3#top");
  EXPECT_THAT(host.log.opened, IsEmpty());
}

TEST_F(NavigationTest, ANewWindowLinkToAnOutsidePageOpensInTheSystem) {
  navigation.setBase(Url::parse("http://127.0.0.1:8765/"));
  navigation.createWebViewFor(
      {"https://example.org/", NavigationType::linkActivated, false, /*isUserGesture=*/true});
  EXPECT_THAT(host.log.opened, ElementsAre("https://example.org/"));
  EXPECT_THAT(host.log.loads, IsEmpty());
}

TEST_F(NavigationTest, OtherNewWindowRequestsDoNothing) {
  navigation.setBase(Url::parse("http://127.0.0.1:8765/"));
  // Script's windows without the user's gesture get no stand-in.
  EXPECT_FALSE(navigation.createWebViewFor({"http://127.0.0.1:8765/popup", NavigationType::other}));
  EXPECT_FALSE(navigation.createWebViewFor({"https://example.org/", NavigationType::other}));
  EXPECT_FALSE(navigation.createWebViewFor({"tel:+861012345678", NavigationType::linkActivated}));
  EXPECT_FALSE(navigation.createWebViewFor({std::nullopt, NavigationType::linkActivated}));
  EXPECT_THAT(host.log.calls, IsEmpty());
}

}  // namespace
}  // namespace lumivant
