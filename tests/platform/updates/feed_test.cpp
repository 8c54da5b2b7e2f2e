// The update feed: versions, items, the newest newer one, and which addresses may be fetched.
#include "platform/updates/UpdateFeed.h"
#include "platform/updates/UpdateSignature.h"
#include "support/UpdateTestSupport.h"

#include <gtest/gtest.h>

using namespace UpdateTestSupport;

TEST(UpdateVersions, CompareAsNumbers)
{
    struct Case {
        const char *a, *b;
        int sign;
    };
    for (const Case& c : {Case{"1.10", "1.9", 1}, Case{"1.2", "1.2.0", 0}, Case{"0.1.0", "0.2", -1}, Case{"2", "10", -1},
                          Case{"0.1.0", "0.1.0", 0}, Case{"1.0.1", "1", 1}}) {
        const int r = UpdateFeed::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
    for (const char* bad : {"", "1.a", "1..2", "-1", "1.", " 1", "1.2-beta"})
        EXPECT_FALSE(UpdateFeed::isVersion(QString::fromLatin1(bad))) << bad;
}

TEST(UpdateFeedParse, KeepsOnlyWholeItems)
{
    const QByteArray sig(64, 'x');
    const QByteArray json = R"({"items": [
        {"version": "0.2.0", "displayVersion": "0.2", "url": "https://example.org/a.tar", "length": 10, "ed25519": ")" +
                            sig.toBase64() + R"("},
        {"version": "0.3.0", "url": "https://example.org/b.tar", "length": 10, "ed25519": "c2hvcnQ="},
        {"version": "zero", "url": "https://example.org/c.tar", "length": 10, "ed25519": ")" + sig.toBase64() + R"("},
        {"version": "0.4.0", "url": "https://example.org/d.tar", "length": 0, "ed25519": ")" + sig.toBase64() + R"("},
        {"version": "0.5.0", "url": "d.tar", "length": 5, "ed25519": ")" + sig.toBase64() + R"("},
        {"version": "0.6.0", "url": "https://example.org/e.tar", "length": 7, "ed25519": ")" + sig.toBase64() + R"("}
    ]})";
    QString why;
    const auto items = UpdateFeed::parse(json, &why);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0].displayVersion, QStringLiteral("0.2"));
    EXPECT_EQ((*items)[0].length, 10);
    EXPECT_EQ((*items)[1].version, QStringLiteral("0.6.0"));
    EXPECT_EQ((*items)[1].displayVersion, QStringLiteral("0.6.0"));  // none given: the version

    EXPECT_FALSE(UpdateFeed::parse("<rss/>", &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(UpdateFeed::parse(R"({"versions": []})", nullptr));
}

TEST(UpdateFeedParse, NewestNewerNeverDowngrades)
{
    auto item = [](const char* v) {
        UpdateItem i;
        i.version = QString::fromLatin1(v);
        return i;
    };
    const std::vector<UpdateItem> items{item("0.3.0"), item("0.10.0"), item("0.9.1")};
    EXPECT_EQ(UpdateFeed::newestNewer(items, QStringLiteral("0.1.0"))->version, QStringLiteral("0.10.0"));
    EXPECT_FALSE(UpdateFeed::newestNewer(items, QStringLiteral("0.10")));
    EXPECT_FALSE(UpdateFeed::newestNewer(items, QStringLiteral("1.0.0")));
    EXPECT_FALSE(UpdateFeed::newestNewer({}, QStringLiteral("0.1.0")));
}

TEST(UpdateFeedParse, OnlyHttpsOrLoopbackInTests)
{
    struct Case {
        const char* url;
        bool normal, loopback;
    };
    for (const Case& c : {Case{"https://example.org/feed.json", true, true}, Case{"http://example.org/feed.json", false, false},
                          Case{"http://127.0.0.1:8080/feed.json", false, true}, Case{"http://127.4.5.6/f", false, true},
                          Case{"http://[::1]:80/feed.json", false, true}, Case{"http://localhost/feed.json", false, false},
                          Case{"ftp://127.0.0.1/feed.json", false, false}, Case{"file:///tmp/feed.json", false, false},
                          Case{"http://10.0.0.1/feed.json", false, false}}) {
        const QUrl url(QString::fromLatin1(c.url));
        EXPECT_EQ(UpdateFeed::allowedAddress(url, false), c.normal) << c.url;
        EXPECT_EQ(UpdateFeed::allowedAddress(url, true), c.loopback) << c.url;
    }
}

TEST(UpdateSignatures, OnlyTheKeysOwnSignatureOfTheSameBytes)
{
    const auto pair = UpdateSignature::makeKeyPair();
    const auto other = UpdateSignature::makeKeyPair();
    const QByteArray package = tar(packageEntries(QStringLiteral("0.2.0")));
    const QByteArray signature = UpdateSignature::sign(package, pair.secretKey);
    EXPECT_TRUE(UpdateSignature::verify(package, signature, pair.publicKey));
    EXPECT_FALSE(UpdateSignature::verify(package, signature, other.publicKey));
    QByteArray changed = package;
    changed[600] = char(changed[600] ^ 1);
    EXPECT_FALSE(UpdateSignature::verify(changed, signature, pair.publicKey));
    EXPECT_FALSE(UpdateSignature::verify(package, signature.left(63), pair.publicKey));

    EXPECT_EQ(UpdateSignature::publicKey(QString::fromLatin1(pair.publicKey.toBase64())), pair.publicKey);
    EXPECT_TRUE(UpdateSignature::publicKey(QStringLiteral("c2hvcnQ=")).isEmpty());
    EXPECT_TRUE(UpdateSignature::publicKey(QStringLiteral("not base64!")).isEmpty());
}
