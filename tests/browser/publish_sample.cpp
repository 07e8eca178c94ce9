// Writes the bulletin or the page of one of the test publications to standard output, for the
// browser test and for looking at the outputs by eye:
//   publish_sample bulletin|ansi|page widest|one|empty|hostile
#include <cstdio>
#include <string>

#include "stats/bulletin.h"
#include "stats/html.h"
#include "tests/fixtures/publications.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: publish_sample bulletin|ansi|page NAME\n", stderr);
        return 2;
    }
    const std::string what = argv[1];
    const stats::Publication publication = fixtures::publication_named(argv[2]);
    std::string out;
    if (what == "page") {
        out = stats::render_page(publication);
    } else {
        out = stats::render_bulletin(publication, stats::BulletinOptions{what == "ansi"});
    }
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}
