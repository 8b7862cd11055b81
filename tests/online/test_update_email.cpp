// The newsletter subscription: the address check, the request that the address cannot
// reshape, and the answer sheets, against a loopback newsletter service.
#include "LoopbackHttpServer.h"
#include "online/fUpdateEmail.h"

#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// The rows pin the check as the code gives it: no "@" first or last, a "." present but not last,
// and more than four characters. A dot right after the "@", or only before it, still passes.
TEST(NewsletterAddress, FollowsTheCheckAsGiven) {
    const struct {
        const char* Address;
        bool Valid;
    } Cases[] = {
        {"a@.b", false},    // "@" second, "." third, but only four characters
        {"ab.cd", false},   // no "@"
        {"abc@de", false},  // no "."
        {"@abc.de", false}, {"abc.de@", false},
        {"abc@de.", false}, {"a.b@cd", true},  // the only dot before the "@"
        {"a@.bc", true},    {"ann@example.com", true},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(IsValidEmailAddress(QString::fromLatin1(Case.Address)), Case.Valid) << Case.Address;
}

TEST(NewsletterRequest, SelectionAndAddressCannotReshapeTheQuery) {
    // Checked lists are joined with a comma in a fixed order, and none checked gives an empty
    // string.
    EXPECT_EQ(NewsletterSelection(true, true), "KBS,tessora");
    EXPECT_EQ(NewsletterSelection(true, false), "KBS");
    EXPECT_EQ(NewsletterSelection(false, true), "tessora");
    EXPECT_EQ(NewsletterSelection(false, false), "");

    // The expected URL shows "@" percent-encoded, the parameters in a fixed order, and the same
    // ref value whatever the selection.
    EXPECT_EQ(NewsletterRequestURL("http://news.example/", "ann@example.com", "tessora"),
              "http://news.example/?mode=add&email=ann%40example.com&transparent=true&selection=tessora&ref=tessora");
    // The address carries "&", "=", "#", a space and a non-ASCII letter. Pasted in raw, it would
    // add a mode item, change ref or start a fragment.
    const QString Hostile = QStringLiteral("a&mode=remove&ref=x#@b.c= ü");
    const QUrl URL(NewsletterRequestURL("http://news.example/", Hostile, "KBS,tessora"));
    // An empty fragment means "#" was encoded.
    EXPECT_TRUE(URL.fragment().isEmpty());
    const QUrlQuery Query(URL);
    const QList<QPair<QString, QString>> Expected = {
        {"mode", "add"}, {"email", Hostile}, {"transparent", "true"}, {"selection", "KBS,tessora"}, {"ref", "tessora"}};
    // Fully decoding must give exactly these five items in this order, with the address returned
    // unchanged.
    EXPECT_EQ(Query.queryItems(QUrl::FullyDecoded), Expected);
}

// Points the form at a loopback server. SetUp sets the newsletter URL and TearDown clears it, so
// no later test reaches a stopped server.
class Newsletter : public ::testing::Test {
protected:
    void SetUp() override {
        SetNewsletterURL(Server.Url("/"));
        // Collects what the form would tell the user, so tests can compare the texts.
        Form.InformUser = [this](const QString& Text) { Told << Text; };
        Form.show();
    }
    void TearDown() override { SetNewsletterURL({}); }
    // Replaces the route for "/". The lambda copies its arguments because it runs after Answer has
    // returned.
    void Answer(const QByteArray& Status, const QByteArray& Body, int DelayMs = 0) {
        Server.Route("/", [=](const THttpRequest&, THttpAnswer& Reply) {
            Reply.Pause(DelayMs);
            Reply.Full(Status, Body);
        });
    }
    void Subscribe(const QString& Address) {
        Form.EmailEdit->setText(Address);
        Form.SubscribeButton->click();
    }
    // Runs the event loop until Sheet is the current page or the timeout passes.
    bool Showing(QWidget* Sheet, int TimeoutMs = 10000) {
        return QTest::qWaitFor([&] { return Form.PageControl->currentWidget() == Sheet; }, TimeoutMs);
    }
    QUrlQuery LastQuery() {
        const auto Requests = Server.Requests();
        // The last request's target is parsed as a relative URL; with no requests, the query is
        // empty.
        return Requests.empty() ? QUrlQuery() : QUrlQuery(QUrl(QString::fromLatin1(Requests.back().Target)));
    }

    TLoopbackHttpServer Server;
    TUpdateEmailForm Form{nullptr};
    QStringList Told;
};

TEST_F(Newsletter, TheAnswerPicksTheSheet) {
    const struct {
        QByteArray Status, Body;
        // A pointer to member lets each row name the sheet that is expected on the same form.
        QWidget* TUpdateEmailForm::*Sheet;
    } Cases[] = {{"200 OK", "  success_add \r\n", &TUpdateEmailForm::tsSuccess_add},
                 {"200 OK", "SUCCESS_REMOVE", &TUpdateEmailForm::tsSuccess_remove},
                 {"200 OK", "SUCCESS_ADDED", &TUpdateEmailForm::tsFailure},
                 {"500 Internal Server Error", "SUCCESS_ADD", &TUpdateEmailForm::tsFailure}};
    // Surrounding whitespace and case are ignored. "SUCCESS_ADDED" is not taken as a success, and
    // a 500 status fails whatever the body says.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Body.toStdString());
        Answer(Case.Status, Case.Body);
        Subscribe(QStringLiteral("ann@example.com"));
        // The wait sheet appears at once on click, before any answer arrives.
        EXPECT_EQ(Form.PageControl->currentWidget(), Form.tsWait);
        EXPECT_TRUE(Showing(Form.*Case.Sheet));
        // The first push button on each result sheet returns to the entry sheet, so the next row
        // starts there.
        QTest::mouseClick(Form.PageControl->currentWidget()->findChildren<QPushButton*>().value(0), Qt::LeftButton);
        EXPECT_EQ(Form.PageControl->currentWidget(), Form.tsEnter);
    }
    EXPECT_EQ(LastQuery().queryItemValue("email", QUrl::FullyDecoded), "ann@example.com");
    EXPECT_EQ(LastQuery().queryItemValue("selection"), "tessora");
    EXPECT_TRUE(Told.isEmpty());
}

TEST_F(Newsletter, AnInvalidAddressIsToldAndSendsNothing) {
    Answer("200 OK", "SUCCESS_ADD");
    Subscribe(QStringLiteral("a@.b"));
    // The message is compared exactly, spelling included.
    EXPECT_EQ(Told, QStringList{"The email Adress you entered does not appear to be valid."});
    EXPECT_EQ(Form.PageControl->currentWidget(), Form.tsEnter);
    // This short wait gives a stray request time to arrive before the server is checked.
    QTest::qWait(100);
    EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(Newsletter, WithBothBoxesClearTheRequestStillGoesOutWithAnEmptySelection) {
    Answer("200 OK", "SUCCESS_ADD");
    Form.AppCheckBox->setChecked(false);
    // Unencoded, this address would add a second selection item; exactly one, empty, is expected.
    Subscribe(QStringLiteral("x&selection=KBS@example.com"));
    ASSERT_TRUE(Showing(Form.tsSuccess_add));
    const QUrlQuery Query = LastQuery();
    EXPECT_EQ(Query.queryItemValue("selection"), "");
    EXPECT_EQ(Query.allQueryItemValues("selection").size(), 1);
    EXPECT_EQ(Query.queryItemValue("email", QUrl::FullyDecoded), "x&selection=KBS@example.com");
}

TEST_F(Newsletter, AnAnswerAfterCancelIsIgnored) {
    Answer("200 OK", "SUCCESS_ADD", 400);
    Subscribe(QStringLiteral("ann@example.com"));
    Form.CancelButton->click();
    EXPECT_EQ(Form.PageControl->currentWidget(), Form.tsEnter);
    QTest::qWait(1000);  // the answer, and a timer tick after it
    // The request did go out, but its answer after Cancel leaves the entry sheet in place.
    EXPECT_EQ(Server.Requests().size(), 1u);
    EXPECT_EQ(Form.PageControl->currentWidget(), Form.tsEnter);
}

TEST_F(Newsletter, ACancelledRequestDoesNotAnswerForTheNextOne) {
    // The first request's "SUCCESS_ADD" would come while the second still waits.
    Server.Route("/", [](const THttpRequest& Request, THttpAnswer& Reply) {
        // The requests are told apart by the address in their target. The first answers later than
        // the second, so a stale success would arrive after the failure sheet shows.
        const bool First = Request.Target.contains("first");
        Reply.Pause(First ? 1500 : 600);
        Reply.Full("200 OK", First ? "SUCCESS_ADD" : "NO_SUCH_LIST");
    });
    Subscribe(QStringLiteral("first@example.com"));
    Form.CancelButton->click();
    Subscribe(QStringLiteral("second@example.com"));
    ASSERT_TRUE(Showing(Form.tsFailure));
    // 1800 ms covers the first request's 1500 ms pause.
    QTest::qWait(1800);
    EXPECT_EQ(Form.PageControl->currentWidget(), Form.tsFailure);
}

}  // namespace
