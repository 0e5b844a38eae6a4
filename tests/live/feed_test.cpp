// The live view's feed and what it sends: a page that opens late takes the history, a page that
// falls behind learns how much it missed, marks and counters reach every page once, and the
// JSON reads back to the values given.
#include "tools/live/feed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "common/endpoint/endpoint.h"
#include "tests/live/http_client.h"
#include "tools/live/events.h"

namespace {

live::Layout Two_Series(size_t history) {
  live::Layout layout;
  layout.title = "test";
  layout.panels = {{"values", "", std::nullopt, ""}};
  layout.series = {{"a", 0, false}, {"b", 0, true}};
  layout.history = history;
  return layout;
}

void Add_Samples(live::Feed& feed, int first, int last) {
  for (int n = first; n <= last; n++) {
    const double values[2] = {n * 1.0, -n * 1.0};
    feed.add(n / 200.0, values);
  }
}

TEST(Feed, LatePageTakesTheHistoryAndAFallenBehindPageCountsWhatItMissed) {
  live::Feed feed(Two_Series(100));
  Add_Samples(feed, 0, 249);

  live::Cursor late;  // opened after 250 samples of which 100 are kept
  const live::Batch history = feed.collect(late);
  EXPECT_EQ(history.first, 150u);
  EXPECT_EQ(history.skipped, 0u) << "a new page has missed nothing: it starts at the history";
  ASSERT_EQ(history.times.size(), 100u);
  EXPECT_EQ(history.values.front(), 150.0);
  EXPECT_EQ(history.values[1], -150.0) << "values are row by row";
  EXPECT_EQ(history.values.back(), -249.0);

  Add_Samples(feed, 250, 259);
  const live::Batch next = feed.collect(late);
  EXPECT_EQ(next.first, 250u);
  EXPECT_EQ(next.times.size(), 10u);
  EXPECT_TRUE(feed.collect(late).empty()) << "nothing new, nothing sent";

  Add_Samples(feed, 260, 409);  // 150 more than the history holds: 50 lost for this page
  const live::Batch behind = feed.collect(late);
  EXPECT_EQ(behind.skipped, 50u);
  EXPECT_EQ(behind.first, 310u);
  EXPECT_EQ(behind.times.size(), 100u);
  EXPECT_EQ(behind.values.front(), 310.0);
}

TEST(Feed, MarksAndCountersReachEachPageOnce) {
  live::Feed feed(Two_Series(10));
  live::Cursor a, b;
  feed.mark({live::MarkKind::kGap, 1.0, 1.5, "no data"});
  feed.set_status({{"lines", "3"}});
  const live::Batch first = feed.collect(a);
  ASSERT_EQ(first.marks.size(), 1u);
  EXPECT_EQ(first.marks[0].label, "no data");
  ASSERT_TRUE(first.status.has_value());
  EXPECT_EQ(first.status->at(0).second, "3");

  feed.set_status({{"lines", "3"}});  // unchanged: no new version
  EXPECT_TRUE(feed.collect(a).empty());
  feed.mark({live::MarkKind::kMalformed, 2.0, 2.0, "bad digit"});
  const live::Batch second = feed.collect(a);
  ASSERT_EQ(second.marks.size(), 1u);
  EXPECT_EQ(second.marks[0].kind, live::MarkKind::kMalformed);
  EXPECT_FALSE(second.status.has_value());

  const live::Batch late = feed.collect(b);
  EXPECT_EQ(late.marks.size(), 2u) << "a late page gets the marks so far";
  EXPECT_TRUE(late.status.has_value());
}

TEST(Feed, RefusesALayoutOrSampleThatDoesNotFit) {
  live::Layout no_history = Two_Series(0);
  EXPECT_THROW(live::Feed{no_history}, std::invalid_argument);
  live::Layout bad_panel = Two_Series(10);
  bad_panel.series[1].panel = 3;
  EXPECT_THROW(live::Feed{bad_panel}, std::invalid_argument);
  live::Feed feed(Two_Series(10));
  const double one[1] = {1.0};
  EXPECT_THROW(feed.add(0.0, one), std::invalid_argument);
}

// What the page parses: times to the microsecond, values exactly, NaN as null, strings escaped.
TEST(Events, DataReadsBackToTheSamples) {
  live::Feed feed(Two_Series(10));
  const double values[2] = {0.1 + 0.2, std::nan("")};
  feed.add(1.0000004, values);
  feed.mark({live::MarkKind::kMode, 1.0, 1.0, "say \"hi\"\n\x01"});
  live::Cursor cursor;
  const std::string event = live::data_event(feed.collect(cursor), 2);
  ASSERT_TRUE(event.starts_with("event: data\ndata: ")) << event;
  ASSERT_TRUE(event.ends_with("\n\n"));
  EXPECT_EQ(event.find('\n', 18), event.size() - 2) << "one data line";
  const live_test::Data data = live_test::Parse_Data(event.substr(18));
  ASSERT_EQ(data.times.size(), 1u);
  EXPECT_EQ(data.times[0], 1.0);
  EXPECT_EQ(data.values[0][0], 0.1 + 0.2) << "shortest form that reads back";
  EXPECT_TRUE(std::isnan(data.values[1][0]));
  EXPECT_NE(event.find(R"("label":"say \"hi\"\u000a\u0001")"), std::string::npos) << event;
}

TEST(Endpoint, ParsesAddressAndPortOrNamesWhatIsWrong) {
  struct Good {
    const char* text;
    const char* host;
    uint16_t port;
  };
  for (const Good& c :
       {Good{"8080", "127.0.0.1", 8080}, Good{":0", "127.0.0.1", 0},
        Good{"0.0.0.0:65535", "0.0.0.0", 65535}, Good{"localhost:7", "127.0.0.1", 7}}) {
    const live::Endpoint endpoint = live::parse_endpoint(c.text, "--serve");
    EXPECT_EQ(endpoint.host, c.host) << c.text;
    EXPECT_EQ(endpoint.port, c.port) << c.text;
  }
  struct Bad {
    const char* text;
    const char* says;
  };
  for (const Bad& c : {Bad{"", "expected [ADDRESS:]PORT"}, Bad{"web", "expected [ADDRESS:]PORT"},
                       Bad{"65536", "above 65535"}, Bad{"-1", "expected [ADDRESS:]PORT"},
                       Bad{"bench.local:80", "'bench.local' is not a dotted IPv4"},
                       Bad{"1.2.3:80", "'1.2.3' is not a dotted IPv4"}}) {
    try {
      live::parse_endpoint(c.text, "--serve");
      ADD_FAILURE() << c.text << " accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find("--serve '" + std::string(c.text) + "'"),
                std::string::npos)
          << error.what();
    }
  }
}

}  // namespace
