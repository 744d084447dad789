// Text in UTF-8 put into Windows-1251 straight from its bytes: the same bytes and the same
// count of lost characters as the text decoded first; bytes that are no valid UTF-8 refused,
// with nothing appended.
#include "core/Cp1251.h"

#include <QtTest>

class TestCp1251Utf8 : public QObject {
    Q_OBJECT
private slots:
    void sameAsDecodedFirst_data()
    {
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("ASCII") << QByteArray("HP deskjet 1220; \"q\"\r\n");
        QTest::newRow("Cyrillic") << QStringLiteral("Замятие бумаги, ЁЛКА ёлка").toUtf8();
        QTest::newRow("signs of the code page") << QStringLiteral("№ € ‰ « » — – „ “ ” • ™ § © ®").toUtf8();
        QTest::newRow("outside, two bytes") << QStringLiteral("äÄé").toUtf8();
        QTest::newRow("outside, three bytes") << QStringLiteral("a中b").toUtf8();
        QTest::newRow("outside, four bytes") << QStringLiteral("x\U0001F600y\U0010FFFF").toUtf8();
        QTest::newRow("the last of each length") << QByteArray("\x7f\xdf\xbf\xef\xbf\xbf\xf4\x8f\xbf\xbf", 10);
        QTest::newRow("the first of each length") << QByteArray("\x01\xc2\x80\xe0\xa0\x80\xf0\x90\x80\x80", 10);
        QTest::newRow("NUL") << QByteArray("a\0b", 3);
        QTest::newRow("undefined byte's C1 control") << QStringLiteral("\u0098").toUtf8();
        // Every character of the code page, and the byte after each.
        QByteArray all;
        for (int b = 1; b < 256; ++b)
            all += Cp1251::decode(QByteArray(1, char(b))).toUtf8() + "|";
        QTest::newRow("every byte") << all;
    }

    void sameAsDecodedFirst()
    {
        QFETCH(QByteArray, utf8);
        QByteArray expected("before");
        const qsizetype expectedLost = Cp1251::encodeAppend(expected, QString::fromUtf8(utf8));
        QByteArray got("before");
        qsizetype lost = 3;  // added to
        QVERIFY(Cp1251::encodeUtf8Append(got, utf8, lost));
        QCOMPARE(got, expected);
        QCOMPARE(lost, expectedLost + 3);
    }

    void invalidRefused_data()
    {
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("lone continuation") << QByteArray("a\x80z");
        QTest::newRow("overlong two bytes") << QByteArray("\xc0\xaf");
        QTest::newRow("overlong two bytes, C1") << QByteArray("\xc1\xbf");
        QTest::newRow("overlong three bytes") << QByteArray("\xe0\x80\xaf");
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80");
        QTest::newRow("overlong four bytes") << QByteArray("\xf0\x80\x80\xaf");
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80");
        QTest::newRow("no such lead byte") << QByteArray("\xf8\x88\x80\x80\x80");
        QTest::newRow("cut at the end") << QByteArray("Тест\xd0");
        QTest::newRow("cut amid") << QByteArray("\xe4\xb8z");
        QTest::newRow("ASCII in place of a continuation") << QByteArray("\xd0\x41");
    }

    void invalidRefused()
    {
        QFETCH(QByteArray, utf8);
        QByteArray got("before");
        qsizetype lost = 0;
        QVERIFY(!Cp1251::encodeUtf8Append(got, utf8, lost));
        QCOMPARE(got, QByteArray("before"));
        QCOMPARE(lost, qsizetype(0));
    }
};

QTEST_MAIN(TestCp1251Utf8)
#include "tst_cp1251utf8.moc"
