/*
 * Tests the SVG and data URI readers alone, the fetcher against a local fake HTTP server, and the
 * resolving of image addresses. The server cases share one fixture whose routes cover a plain
 * picture, wrappers of several kinds, redirects and an oversized body. Where the number of
 * requests matters, the server's log is cleared first or the fixture is fresh.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfm_markdown_viewer/image_fetch.h"
#include "gfm_markdown_viewer/image_render.h"
#include "tests/support/fake_http_server.h"

namespace gfm_markdown_viewer {
namespace {

// A 4 × 3 PNG.
const std::string kPngUri
    = "data:image/png;base64,"
      "iVBORw0KGgoAAAANSUhEUgAAAAQAAAADCAYAAAC09K7GAAAAEklEQVR4nGP4z8DwHxkzEBQAAGHtF+mRbBMEAAAAAElFTkSuQmCC";

std::string png()
{
    return *decode_base64_data_uri(kPngUri);
}

// `extra` is placed before the image element, inside the svg element, so a case can add drawing or
// a second image.
std::string wrapper(std::string_view inner, std::string_view extra = "")
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"80\" height=\"20\">" + std::string(extra)
        + "<image width=\"80\" height=\"20\" xlink:href=\"" + std::string(inner) + "\"/></svg>";
}

TEST(SvgWrapper, OnlyASingleImageWithNothingDrawnIsUnwrapped)
{
    EXPECT_EQ(svg_wrapped_image_href(wrapper("a.png")), "a.png");
    // Element and attribute names match in any case, and single quotes work as well.
    EXPECT_EQ(svg_wrapped_image_href("<svg><IMAGE HREF='b.png'></svg>"), "b.png");
    // In order: text is drawn; the gradient is refused because "<lineargradient" begins with
    // "<line"; two images; no image; an image tag without its closing bracket; a byte that is not
    // valid UTF-8.
    for (const std::string& body : { wrapper("a.png", "<text>build</text>"),
             wrapper("a.png", "<linearGradient id=\"g\"/>"), wrapper("a.png", "<image href=\"b.png\"/>"),
             std::string("<svg><rect/></svg>"), std::string("<svg><image href=\"x\""), wrapper("a.png", "\xFF") })
        EXPECT_FALSE(svg_wrapped_image_href(body)) << body;
}

TEST(SvgWrapper, Base64DataUris)
{
    // Without the newline and space the payload is "aGVsbG8=": 8 characters give 6 bytes, less one
    // for the padding, so the 5 of "hello".
    EXPECT_EQ(decode_base64_data_uri("data:text/plain;base64,aGVs\n bG8="), "hello");
    EXPECT_EQ(decode_base64_data_uri("data:;base64,YQ=="), "a");
    // In order: no base64 marker, a length that is not a multiple of four, characters outside the
    // alphabet, another scheme, and an empty payload.
    for (const char* bad :
        { "data:text/plain,hello", "data:;base64,a", "data:;base64,!!!!", "http://x/;base64,YQ==", "data:;base64," })
        EXPECT_FALSE(decode_base64_data_uri(bad)) << bad;
}

struct Served {
    test_support::FakeHttpServer server;
    // The small limit lets a body of 5000 bytes go over it.
    std::shared_ptr<const gui::RemoteImageFetcher> fetcher = make_markdown_image_fetcher({ .max_bytes = 4096 });

    Served()
    {
        // The handler captures body and type by value, since it runs after this call has returned.
        auto serve = [this](std::string path, std::string body, std::string type) {
            server.route("GET", path, [body, type](const auto&) {
                return test_support::CannedResponse { 200, body, type };
            });
        };
        serve("/a.png", png(), "image/png");
        serve("/badge.svg", wrapper(kPngUri), "image/svg+xml");
        // The reference is relative, so it must resolve to /dir/a.png and not to /a.png. The
        // content type carries a parameter, which must not hide the "svg" in it.
        serve("/dir/ref.svg", wrapper("a.png"), "image/svg+xml;charset=utf-8");
        serve("/dir/a.png", png(), "image/png");
        serve("/gone.svg", wrapper("missing.png"), "image/svg+xml");
        serve("/label.svg", wrapper(kPngUri, "<text>ok</text>"), "image/svg+xml");
        serve("/plain.txt", wrapper(kPngUri), "text/plain");
        serve("/spaced.txt", " " + wrapper(kPngUri), "text/plain");
        serve("/huge.png", std::string(5000, 'x'), "image/png");
        server.respond_redirect("GET", "/to-file", "file:///etc/passwd");
        server.respond_redirect("GET", "/to-png", "/a.png");
    }
    std::string url(std::string_view path) { return server.url(path); }
};

TEST(MarkdownImageFetcher, FetchesOnceUnwrapsBadgesAndBoundsEverything)
{
    Served s;
    auto fetch = [&](std::string_view path) { return s.fetcher->fetch(s.url(path)); };

    EXPECT_EQ(fetch("/a.png").value(), png());
    EXPECT_EQ(fetch("/to-png").value(), png());
    EXPECT_EQ(fetch("/badge.svg").value(), png()) << "embedded picture";
    EXPECT_EQ(fetch("/plain.txt").value(), png()) << "an SVG by its first bytes";
    // Drops the earlier requests so that the count below belongs to this fetch alone.
    s.server.clear_requests();
    EXPECT_EQ(fetch("/dir/ref.svg").value(), png()) << "relative to the badge";
    // One request for the badge and one for the picture it refers to.
    EXPECT_EQ(s.server.requests().size(), 2u);
    EXPECT_EQ(fetch("/gone.svg").value(), wrapper("missing.png")) << "the wrapper stays when its picture fails";
    EXPECT_EQ(fetch("/label.svg").value(), wrapper(kPngUri, "<text>ok</text>"));
    // Neither the type nor the first byte marks this as an SVG, so the body comes back unchanged,
    // leading space included.
    EXPECT_EQ(fetch("/spaced.txt").value(), " " + wrapper(kPngUri));

    EXPECT_FALSE(fetch("/missing.png"));
    auto huge = fetch("/huge.png");
    ASSERT_FALSE(huge);
    EXPECT_NE(huge.error().to_string().find("larger"), std::string::npos) << huge.error().to_string();
    EXPECT_FALSE(fetch("/to-file")) << "a redirect may not change the scheme";
    // The log is cleared so that an empty one proves the refused schemes sent no request.
    s.server.clear_requests();
    EXPECT_FALSE(s.fetcher->fetch("file:///etc/passwd"));
    EXPECT_FALSE(s.fetcher->fetch("ftp://127.0.0.1/a.png"));
    EXPECT_TRUE(s.server.requests().empty());
}

TEST(MarkdownImageFetcher, EveryRequestCarriesTheFrameworkUserAgent)
{
    // Avatars and document images share this fetcher; the badge's picture is a second request.
    Served s;
    ASSERT_TRUE(s.fetcher->fetch(s.url("/a.png")));
    ASSERT_TRUE(s.fetcher->fetch(s.url("/dir/ref.svg")));
    ASSERT_TRUE(s.fetcher->fetch(s.url("/to-png")));
    const auto requests = s.server.requests();
    // One for the picture, two for the badge and its picture, two for the redirect and its target.
    ASSERT_EQ(requests.size(), 5u);
    for (const auto& request : requests)
        EXPECT_EQ(request.header("User-Agent"), "norla") << request.path;
}

TEST(MarkdownImageUrl, ResolvesAgainstTheRepositoryRoot)
{
    const std::string base = "https://raw.example.com/owner/repo/main/docs/";
    struct Case {
        const char* url;
        std::optional<std::string> base;
        const char* resolved;
    };
    // A leading slash means the first three path segments of the base, here owner/repo/main. A
    // base with only two segments has no such root, so the address resolves against the host.
    // Without a usable base the address stays as written, and a blank one becomes empty.
    const std::vector<Case> cases {
        { "  ./a.png  ", base, "https://raw.example.com/owner/repo/main/docs/a.png" },
        { "/img/logo.svg", base, "https://raw.example.com/owner/repo/main/img/logo.svg" },
        { "/img/logo.svg", "https://raw.example.com/owner/repo", "https://raw.example.com/img/logo.svg" },
        { "//cdn.example.com/x.png", base, "https://cdn.example.com/x.png" },
        { "data:image/png;base64,AAAA", base, "data:image/png;base64,AAAA" },
        { "../up.png", base, "https://raw.example.com/owner/repo/main/up.png" },
        { "a.png", std::nullopt, "a.png" },
        { "a.png", "not a url", "a.png" },
        { "   ", base, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve_markdown_image_url(c.url, c.base), c.resolved) << c.url;
}

} // namespace
} // namespace gfm_markdown_viewer
