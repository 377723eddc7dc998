// The yearly review's pages as a function of the summary: which pages, in
// which order, with which texts, and what missing or odd fields turn into.
#include "screens/year_review/review_stories.h"

#include <QTest>

// Lets Json be a column of the data tables, for addColumn and QFETCH. The macro specialises a Qt
// template and therefore has to stand outside any namespace.
Q_DECLARE_METATYPE(Json)

namespace {
Json parsed(const char* text) { return Json::parse(text); }
QStringList kickers(const QList<ReviewStory>& stories) {
    QStringList out;
    for (const auto& s : stories) out << s.kicker;
    return out;
}
// Points into the given list, so the result is valid no longer than that list. Null when no page
// has the kicker, which is how peakMonth() checks that a page is left out. With duplicates the
// first wins.
const ReviewStory* byKicker(const QList<ReviewStory>& stories, const QString& kicker) {
    for (const auto& s : stories)
        if (s.kicker == kicker) return &s;
    return nullptr;
}
}  // namespace

class TestReviewStories : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // These pages exist even for {}: missing fields turn into neutral texts or zeros. The pages
    // for first listen, months, peak month, searches and comparison need data of their own and are
    // absent.
    void emptySummaryGivesThirteenPages() {
        const auto stories = review_stories::build(Json::object(), std::nullopt, 2026);
        QCOMPARE(kickers(stories),
                 QStringList({"ANTES DE EMPEZAR", "TU RITUAL MUSICAL", "LO QUE DICE TU FORMA DE ESCUCHAR",
                              "TODO EL TIEMPO QUE COMPARTIMOS", "TU ARTISTA PRINCIPAL", "TU TOP 10 DE ARTISTAS",
                              "LA QUE MÁS REPETISTE", "TU TOP 10 DE CANCIONES", "TU TOP 10 DE ÁLBUMES",
                              "TU TOP 10 DE GÉNEROS", "LO QUE DESCUBRISTE", "LO QUE TE GUSTÓ",
                              "GRACIAS POR ESCUCHAR CON NOSOTROS"}));
        // Neither year nor user is given, so the third argument supplies 2026 and the name becomes
        // "tú".
        QCOMPARE(stories[0].title, QString("Gracias por pasar 2026 con nosotros, tú"));
        QCOMPARE(*stories[0].metric, QString("2026"));
        QCOMPARE(stories[1].title, QString("La música encontró tus momentos"));
        QVERIFY(stories[1].body.contains("a cualquier hora"));
        QCOMPARE(*stories[1].metric, QString("♫"));
        QCOMPARE(*stories[3].metric, QString("0"));
        QCOMPARE(stories[4].title, QString("Todavía estamos reuniendo datos"));
        QCOMPARE(stories[6].title, QString("Tu canción está por descubrirse"));
        QVERIFY(stories[6].songs.isEmpty());
        QCOMPARE(stories[10].title, QString("0 nuevos hallazgos"));
        QCOMPARE(stories[11].title, QString("Tus favoritos cuentan tu historia"));
        QCOMPARE(stories[12].body, QString("Un año listo para llenarse de música."));
        QVERIFY(stories[12].isFinal);
        for (int i = 0; i < 12; ++i) QVERIFY(!stories[i].isFinal);
        // Rankings are present but empty (the page shows its notice).
        QVERIFY(stories[5].ranking && stories[5].ranking->isEmpty());
        // Unset, unlike the empty ranking above: the intro has no list at all.
        QVERIFY(!stories[0].ranking);
    }

    // A summary of the year before adds one page, and its presence is what counts: the empty
    // object further down is enough. The page sits between the favourites and the closing page.
    void comparisonOnlyWithPreviousYear() {
        const Json now = parsed(R"({"anio":2025,"minutos":970,"reproducciones":50,"cancionesDistintas":7,
            "artistas":[{"nombre":"Luz"}],"canciones":[{"titulo":"Uno"}]})");
        const Json before = parsed(R"({"anio":2024,"minutos":1000,"reproducciones":50,"cancionesDistintas":2,
            "artistas":[{"nombre":"Sol"}],"canciones":[{"titulo":"Dos"}]})");
        const auto stories = review_stories::build(now, before, 2026);
        QCOMPARE(stories.size(), 14);
        const ReviewStory& c = stories[12];
        QCOMPARE(c.kicker, QString("2025 FRENTE A 2024"));
        // 970 - 1000 = -30: the sentence takes the amount without its sign and says "menos", while
        // the row's unit keeps the sign.
        QCOMPARE(c.body, QString("Escuchaste 30 minutos menos que en 2024."));
        // Rows in fixed order: minutes, plays, distinct songs, top artist, top song. The first
        // three carry the difference, 50 - 50 giving "igual que" and 7 - 2 giving "+5"; the last
        // two name the former leader in the subtitle.
        QCOMPARE(c.ranking->size(), 5);
        QCOMPARE(*(*c.ranking)[0].unit, QString("-30 vs 2024"));
        QCOMPARE((*c.ranking)[0].value, QString("970"));
        QCOMPARE(*(*c.ranking)[1].unit, QString("igual que 2024"));
        QCOMPARE(*(*c.ranking)[2].unit, QString("+5 vs 2024"));
        QCOMPARE((*c.ranking)[3].title, QString("Luz"));
        QCOMPARE(*(*c.ranking)[3].subtitle, QString("Antes: Sol"));
        QCOMPARE((*c.ranking)[3].value, QString("artista #1"));
        QCOMPARE(*(*c.ranking)[4].subtitle, QString("Antes: Dos"));
        // The year before defaults to the year minus one; equal minutes.
        const auto same = review_stories::build(parsed(R"({"anio":2025})"), Json::object(), 2026);
        const ReviewStory* s = byKicker(same, "2025 FRENTE A 2024");
        QVERIFY(s);
        // Minutes are missing on both sides and count as 0, hence equal.
        QCOMPARE(s->body, QString("Escuchaste exactamente los mismos minutos."));
        QCOMPARE((*s->ranking)[3].title, QString("Sin artista principal"));
        // Without a former top artist the subtitle is left unset instead of reading "Antes:" with
        // nothing after it.
        QVERIFY(!(*s->ranking)[3].subtitle);
        QCOMPARE((*s->ranking)[4].title, QString("Sin canción principal"));
        const auto more = review_stories::build(parsed(R"({"anio":2025,"minutos":1120})"),
                                                parsed(R"({"minutos":1000})"), 2026);
        QCOMPARE(byKicker(more, "2025 FRENTE A 2024")->body, QString("Escuchaste 120 minutos más que en 2024."));
        QCOMPARE(*(*byKicker(more, "2025 FRENTE A 2024")->ranking)[0].unit, QString("+120 vs 2024"));
    }

    // Songs are grouped by month in the order in which the months first appear, here May, March,
    // July, and not by calendar. Entries with month 0 or 13, without a month or that are no map
    // are dropped; 7.9 is cut to 7.
    void months() {
        const Json s = parsed(R"({"cancionesPorMes":[
            {"mes":5,"titulo":"A","artista":"x","reproducciones":9,"portada_url":"https:\/\/h\/a.jpg"},
            {"mes":0,"titulo":"Cero"},{"mes":13,"titulo":"Trece"},{"titulo":"Sin mes"},
            {"mes":3,"titulo":"M1"},{"mes":5,"titulo":"B"},{"mes":3,"titulo":"M2"},{"mes":3,"titulo":"M3"},
            {"mes":3,"titulo":"M4"},"no es un mapa",{"mes":7.9,"titulo":"Julio"}]})");
        const auto stories = review_stories::build(s, std::nullopt, 2026);
        QCOMPARE(stories[1].kicker, QString("MAYO EN 3 CANCIONES"));
        QCOMPARE(stories[1].title, QString("Así sonó Mayo para ti"));
        QCOMPARE(stories[1].body, QString("A fue la canción que más volvió ese mes."));
        // May has two songs, A and B, though other entries stand between them; the 3 in the kicker
        // is fixed text.
        QCOMPARE(stories[1].ranking->size(), 2);
        QCOMPARE((*stories[1].ranking)[0],
                 (ReviewRankItem{"A", QString("x"), "9", QString("veces"), QString("https://h/a.jpg")}));
        QCOMPARE(stories[1].colors[0], QRgb(0xFF5F0FDD));  // (5 - 1) mod 4 = 0
        QCOMPARE(stories[2].kicker, QString("MARZO EN 3 CANCIONES"));
        // March has four entries, M1 to M4; the page stops at three, for the ranking and for its
        // songs alike.
        QCOMPARE(stories[2].ranking->size(), 3);
        QCOMPARE(stories[2].songs.size(), 3);
        QCOMPARE(stories[2].colors[0], QRgb(0xFFFF6A00));
        QCOMPARE(stories[3].kicker, QString("JULIO EN 3 CANCIONES"));
        QCOMPARE(stories[3].ranking->size(), 1);
        QCOMPARE(stories[4].kicker, QString("TU RITUAL MUSICAL"));
        QCOMPARE(stories[2].motion, StoryMotion::cascade);
    }

    // The page needs an entry with a usable month: 13 or no month gives none. Missing plays do not
    // rule an entry out: they count as 0, and June still gets its page. Of two months with 8
    // plays, February wins over September, being both listed first and earlier in the year.
    void peakMonth_data() {
        QTest::addColumn<Json>("summary");
        QTest::addColumn<QString>("title");  // "" = no peak page
        QTest::addColumn<QString>("metric");
        QTest::newRow("tie: earlier wins") << parsed(R"({"actividadMensual":[{"mes":2,"reproducciones":8},
            {"mes":9,"reproducciones":8},{"mes":4,"reproducciones":3}]})") << "Febrero lo cambió todo" << "8";
        QTest::newRow("highest") << parsed(R"({"actividadMensual":[{"mes":2,"reproducciones":1},
            {"mes":12,"reproducciones":40}]})") << "Diciembre lo cambió todo" << "40";
        QTest::newRow("empty list") << parsed(R"({"actividadMensual":[]})") << "" << "";
        QTest::newRow("out of range") << parsed(R"({"actividadMensual":[{"mes":13,"reproducciones":4}]})") << "" << "";
        QTest::newRow("missing month") << parsed(R"({"actividadMensual":[{"reproducciones":4}]})") << "" << "";
        QTest::newRow("not maps") << parsed(R"({"actividadMensual":[4,"x"]})") << "" << "";
        QTest::newRow("missing plays") << parsed(R"({"actividadMensual":[{"mes":6}]})") << "Junio lo cambió todo" << "0";
    }
    void peakMonth() {
        QFETCH(Json, summary);
        QFETCH(QString, title);
        QFETCH(QString, metric);
        const QList<ReviewStory> stories = review_stories::build(summary, std::nullopt, 2026);
        const ReviewStory* s = byKicker(stories, "TU MOMENTO MÁS MUSICAL");
        // The page must exist exactly when the row has a title. The rows without one end at the
        // next line, since the pointer is null.
        QCOMPARE(s != nullptr, !title.isEmpty());
        if (!s) return;
        QCOMPARE(s->title, title);
        QCOMPARE(*s->metric, metric);
        QCOMPARE(*s->metricLabel, QString("reproducciones en ese capítulo"));
    }

    // The rows stand on both sides of the borders: night up to 5, morning 6 to 11, afternoon 12 to
    // 18, evening from 19. The star icon and the daytime title go with 6 to 18 and also with an
    // unknown hour.
    void partsOfDay_data() {
        QTest::addColumn<Json>("hour");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("metric");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("dayTitle");
        QTest::newRow("5") << Json(5) << "cuando el mundo dormía" << "05:00" << "star-outline" << false;
        QTest::newRow("6") << Json(6) << "para empezar tus mañanas" << "06:00" << "star" << true;
        QTest::newRow("7") << Json(7) << "para empezar tus mañanas" << "07:00" << "star" << true;
        QTest::newRow("11") << Json(11) << "para empezar tus mañanas" << "11:00" << "star" << true;
        QTest::newRow("12") << Json(12) << "durante tus tardes" << "12:00" << "star" << true;
        QTest::newRow("18") << Json(18) << "durante tus tardes" << "18:00" << "star" << true;
        QTest::newRow("19") << Json(19) << "para cerrar tus noches" << "19:00" << "star-outline" << false;
        // Cut, not rounded: 19.7 stays at 19:00.
        QTest::newRow("real 19.7") << Json(19.7) << "para cerrar tus noches" << "19:00" << "star-outline" << false;
        QTest::newRow("missing") << Json() << "a cualquier hora" << "♫" << "star" << true;
        // Text is not converted, even if it holds a number, so "7" counts as an unknown hour.
        QTest::newRow("text") << Json("7") << "a cualquier hora" << "♫" << "star" << true;
        QTest::newRow("24 is no hour") << Json(24) << "a cualquier hora" << "♫" << "star" << true;
    }
    void partsOfDay() {
        QFETCH(Json, hour);
        QFETCH(QString, part);
        QFETCH(QString, metric);
        QFETCH(QString, icon);
        QFETCH(bool, dayTitle);
        Json s = Json::object();
        // A null in the row means that the key is left out, so the "missing" row tests an absent
        // favourite hour, not a null one.
        if (!hour.is_null()) s["horaFavorita"] = Json{{"hora", hour}};
        const auto stories = review_stories::build(s, std::nullopt, 2026);
        const ReviewStory* ritual = byKicker(stories, "TU RITUAL MUSICAL");
        QCOMPARE(ritual->body, "Escuchabas más " + part + ". Quizá ahí la música decía lo que tú necesitabas.");
        QCOMPARE(*ritual->metric, metric);
        QCOMPARE(ritual->icon, icon);
        QCOMPARE(byKicker(stories, "LO QUE DICE TU FORMA DE ESCUCHAR")->title,
                 dayTitle ? QString("Convertiste la música en parte de tu impulso diario")
                          : QString("La música también fue un espacio para bajar el ruido"));
    }

    // Days count from 1 = Sunday to 7 = Saturday, so 4 is Wednesday. 0 and 8 lie just outside and
    // get the title used when no day is known.
    void weekdays_data() {
        QTest::addColumn<Json>("day");
        QTest::addColumn<QString>("title");
        QTest::newRow("1") << Json(1) << "Los domingo eran más tuyos";
        QTest::newRow("4") << Json(4) << "Los miércoles eran más tuyos";
        QTest::newRow("7") << Json(7) << "Los sábado eran más tuyos";
        QTest::newRow("0") << Json(0) << "La música encontró tus momentos";
        QTest::newRow("8") << Json(8) << "La música encontró tus momentos";
    }
    void weekdays() {
        QFETCH(Json, day);
        QFETCH(QString, title);
        const Json s = {{"diaFavorito", {{"dia", day}}}};
        // The list is a temporary that lives to the end of the full expression, long enough for
        // reading the title. A pointer from byKicker() kept in a variable would dangle here.
        QCOMPARE(byKicker(review_stories::build(s, std::nullopt, 2026), "TU RITUAL MUSICAL")->title, title);
    }

    // The wording changes above 10000: 10000 still says "con intención", 10001 no longer does.
    // Digits given as text count as a number, whereas 10500.5 is shown in full but does not count
    // as passing the limit.
    void minuteThresholds_data() {
        QTest::addColumn<Json>("minutes");
        QTest::addColumn<bool>("intention");
        QTest::addColumn<QString>("metric");
        QTest::newRow("10000") << Json(10000) << true << "10000";
        QTest::newRow("10001") << Json(10001) << false << "10001";
        QTest::newRow("real 10500.5") << Json(10500.5) << true << "10500.5";
        QTest::newRow("text 12000") << Json("12000") << false << "12000";
        QTest::newRow("missing") << Json() << true << "0";
    }
    void minuteThresholds() {
        QFETCH(Json, minutes);
        QFETCH(bool, intention);
        QFETCH(QString, metric);
        Json s = Json::object();
        if (!minutes.is_null()) s["minutos"] = minutes;
        const auto stories = review_stories::build(s, std::nullopt, 2026);
        QCOMPARE(byKicker(stories, "LO QUE DICE TU FORMA DE ESCUCHAR")->body.contains("con intención"), intention);
        QCOMPARE(*byKicker(stories, "TODO EL TIEMPO QUE COMPARTIMOS")->metric, metric);
        QCOMPARE(*byKicker(stories, "GRACIAS POR ESCUCHAR CON NOSOTROS")->metric, metric);
    }

    // The name is trimmed first and checked for emptiness afterwards, so blanks alone also give
    // "tú". A number is turned into text.
    void names_data() {
        QTest::addColumn<Json>("user");
        QTest::addColumn<QString>("name");
        QTest::newRow("blank") << Json("   ") << "tú";
        QTest::newRow("missing") << Json() << "tú";
        QTest::newRow("trimmed") << Json("  Ana ") << "Ana";
        QTest::newRow("number") << Json(42) << "42";
    }
    void names() {
        QFETCH(Json, user);
        QFETCH(QString, name);
        Json s = {{"anio", 2024.0}};
        if (!user.is_null()) s["usuario"] = user;
        QCOMPARE(review_stories::build(s, std::nullopt, 2026)[0].title, "Gracias por pasar 2024 con nosotros, " + name);
    }

    // With a date the sentence begins with it, and "esta canción" stands in for a missing artist.
    // Without a readable date it begins with the artist, and if that is missing too, just the rest
    // of the sentence remains.
    void firstListen_data() {
        QTest::addColumn<Json>("first");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::newRow("space") << parsed(R"({"titulo":"Hola","artista":"Mar","creado_en":"2025-01-03 10:20:00"})")
                               << "Hola" << "El 3 de enero, Mar abrió el primer capítulo.";
        // The date is taken as written. Converted to UTC, 23:30 at -05:00 would be 04:30 on the
        // next day, 1 March.
        QTest::newRow("T with offset as written") << parsed(R"({"titulo":"Hola","creado_en":"2025-02-28T23:30:00-05:00"})")
                                                  << "Hola" << "El 28 de febrero, esta canción abrió el primer capítulo.";
        QTest::newRow("no date") << parsed(R"({"artista":"Mar"})") << "Tu primera canción" << "Mar abrió el primer capítulo.";
        QTest::newRow("bad date, no artist") << parsed(R"({"titulo":"X","creado_en":"ayer"})") << "X"
                                             << "abrió el primer capítulo.";
    }
    void firstListen() {
        QFETCH(Json, first);
        QFETCH(QString, title);
        QFETCH(QString, body);
        const auto stories = review_stories::build(Json{{"primeraEscucha", first}}, std::nullopt, 2026);
        // The page comes directly after the intro and pushes the ritual page back by one.
        QCOMPARE(stories[1].kicker, QString("TODO COMENZÓ AQUÍ"));
        QCOMPARE(stories[1].title, title);
        QCOMPARE(stories[1].body, body);
        QCOMPARE(stories[1].songs.size(), 1);
        QCOMPARE(stories[1].motion, StoryMotion::unfold);
    }
    // An empty map, a text and a list give no page; index 1 is then the ritual page again.
    void firstListenNeedsAMap() {
        for (const Json& v : {Json::object(), Json("x"), Json::array({1})})
            QCOMPARE(review_stories::build(Json{{"primeraEscucha", v}}, std::nullopt, 2026)[1].kicker,
                     QString("TU RITUAL MUSICAL"));
    }

    void rankingsAndFallbacks() {
        Json artists = Json::array(), songs = Json::array();
        // Twelve entries exceed the ten places. Plays fall by one per entry, so number and rank
        // agree: "Art 0" has 100 plays and "Art 9", the last one shown, 91.
        for (int i = 0; i < 12; ++i) {
            artists.push_back({{"nombre", "Art " + std::to_string(i)}, {"reproducciones", 100 - i}});
            songs.push_back({{"titulo", "Song " + std::to_string(i)}, {"artista", "A"}, {"reproducciones", 50 - i}});
        }
        artists.push_back("no es un mapa");
        const Json s = {{"artistas", artists}, {"canciones", songs},
                        {"albumes", parsed(R"([{"artista":"z","reproducciones":3}])")},
                        {"generos", parsed(R"([{"reproducciones":2}])")},
                        {"descubrimientos", parsed(R"([{"titulo":"D1","artista":"q"},{},{},{}])")},
                        {"favoritos", parsed(R"([{"titulo":"F","portada_url":"https:\/\/h\/f.jpg"}])")},
                        {"busquedasFrecuentes", parsed(R"([{"termino":"jazz","busquedas":4},{}])")}};
        const auto stories = review_stories::build(s, std::nullopt, 2026);
        const ReviewStory* top = byKicker(stories, "TU ARTISTA PRINCIPAL");
        QCOMPARE(top->title, QString("Art 0"));
        QCOMPARE(top->body, QString("Volviste 100 veces. Su música terminó siendo parte de tu año."));
        QCOMPARE(byKicker(stories, "TU TOP 10 DE ARTISTAS")->ranking->size(), 10);
        QCOMPARE((*byKicker(stories, "TU TOP 10 DE ARTISTAS")->ranking)[9].title, QString("Art 9"));
        QCOMPARE(*(*byKicker(stories, "TU TOP 10 DE ARTISTAS")->ranking)[0].unit, QString("escuchas"));
        const ReviewStory* rep = byKicker(stories, "LA QUE MÁS REPETISTE");
        QCOMPARE(rep->title, QString("Song 0"));
        QCOMPARE(rep->body, QString("La repetiste 50 veces. Algo en A siempre te hizo volver."));
        QCOMPARE(rep->songs.size(), 1);
        QCOMPARE(byKicker(stories, "TU TOP 10 DE CANCIONES")->songs.size(), 10);
        // Whole rows are compared: the missing name becomes "Álbum", the artist the subtitle, the
        // plays a text, and the missing cover stays unset.
        QCOMPARE((*byKicker(stories, "TU TOP 10 DE ÁLBUMES")->ranking)[0],
                 (ReviewRankItem{"Álbum", QString("z"), "3", QString("escuchas"), std::nullopt}));
        QCOMPARE((*byKicker(stories, "TU TOP 10 DE GÉNEROS")->ranking)[0].title, QString("Género"));
        QCOMPARE(byKicker(stories, "LO QUE DESCUBRISTE")->title, QString("4 nuevos hallazgos"));
        QCOMPARE((*byKicker(stories, "LO QUE DESCUBRISTE")->ranking)[1].value, QString("nuevo"));
        QCOMPARE((*byKicker(stories, "LO QUE DESCUBRISTE")->ranking)[1].title, QString("Canción"));
        QCOMPARE(byKicker(stories, "LO QUE TE GUSTÓ")->title, QString("1 canciones llegaron a tus favoritos"));
        QCOMPARE((*byKicker(stories, "LO QUE TE GUSTÓ")->ranking)[0].value, QString("♥"));
        const ReviewStory* search = byKicker(stories, "LO QUE MÁS QUISISTE ENCONTRAR");
        QVERIFY(search);
        QCOMPARE((*search->ranking)[0], (ReviewRankItem{"jazz", std::nullopt, "4", QString("veces"), std::nullopt}));
        QCOMPARE((*search->ranking)[1].title, QString("Búsqueda"));
        QCOMPARE((*search->ranking)[1].value, QString("0"));
        // The closing page names the first three artists of the twelve.
        QCOMPARE(byKicker(stories, "GRACIAS POR ESCUCHAR CON NOSOTROS")->body, QString("Art 0  •  Art 1  •  Art 2"));
        // Searches come right after the listening style.
        const QStringList k = kickers(stories);
        QCOMPARE(k.indexOf("LO QUE MÁS QUISISTE ENCONTRAR"), k.indexOf("LO QUE DICE TU FORMA DE ESCUCHAR") + 1);
    }

    // Unlike the minutes, the year is not read from text: "2020" falls back to the current year. A
    // real number is cut, 2020.6 to 2020, and a summary that is no map gives the fallback as well.
    void yearFallsBackToTheCurrentYear() {
        QCOMPARE(review_stories::yearOf(Json::object(), 2031), 2031);
        QCOMPARE(review_stories::yearOf(Json{{"anio", "2020"}}, 2031), 2031);
        QCOMPARE(review_stories::yearOf(Json{{"anio", 2020.6}}, 2031), 2020);
        QCOMPARE(review_stories::yearOf(Json("no map"), 2031), 2031);
    }
};

// Pages are plain data, so the test runs without a GUI application and needs no display.
QTEST_GUILESS_MAIN(TestReviewStories)
#include "tst_review_stories.moc"
