/*
 * Tests ObjectList<T>, which owns its items. New and Add append and return a reference that stays
 * valid as the list grows. Items, Delete and SetItem check the index and throw EListError.
 * Replacing, deleting, clearing or destroying the list releases items, which the Contado counter
 * makes visible.
 */
#include "fiscal/ObjectList.h"

#include <gtest/gtest.h>

#include <memory>

namespace fiscal
{
namespace
{

// --- The owning list -------------------------------------------------------------------------

// Counts live instances, so a test sees every release.
struct Contado {
    // Shared by all instances; each test that uses it must leave it back at 0.
    static inline int vivos = 0;
    int valor = 0;
    Contado() { ++vivos; }
    ~Contado() { --vivos; }
};

TEST(ObjectList, OwnsItsItemsAndChecksIndexes)
{
    {
        ObjectList<Contado> lista;
        EXPECT_EQ(lista.Count(), 0);
        Contado &primeiro = lista.New();
        primeiro.valor = 1;
        lista.Add().valor = 2;
        for (int i = 0; i < 100; ++i)
            lista.New().valor = 10 + i;
        // References stay valid while the list grows.
        EXPECT_EQ(primeiro.valor, 1);
        EXPECT_EQ(&lista.Items(0), &primeiro);
        EXPECT_EQ(lista[1].valor, 2);
        EXPECT_EQ(lista.Count(), 102);
        EXPECT_EQ(Contado::vivos, 102);

        // -1 is below the range, 102 equals Count, and 1000 is far past it.
        for (int index : {-1, 102, 1000}) {
            SCOPED_TRACE(index);
            EXPECT_THROW(lista.Items(index), EListError);
            EXPECT_THROW(lista.Delete(index), EListError);
            EXPECT_THROW(lista.SetItem(index, std::make_unique<Contado>()), EListError);
        }
        EXPECT_EQ(Contado::vivos, 102); // a refused item is released, not kept

        auto novo = std::make_unique<Contado>();
        novo->valor = 99;
        lista.SetItem(1, std::move(novo));
        EXPECT_EQ(lista[1].valor, 99);
        EXPECT_EQ(Contado::vivos, 102); // the replaced item was released
        EXPECT_THROW(lista.SetItem(1, nullptr), EListError);

        // Deleting shifts the rest down, so the item set at index 1 is now at 0.
        lista.Delete(0);
        EXPECT_EQ(lista.Count(), 101);
        EXPECT_EQ(lista[0].valor, 99);
        EXPECT_EQ(Contado::vivos, 101);

        lista.Clear();
        EXPECT_EQ(lista.Count(), 0);
        EXPECT_EQ(Contado::vivos, 0);
        EXPECT_THROW(lista.Items(0), EListError);
        // An item left in the list is released when the list goes out of scope, as the check after
        // the block shows.
        lista.New();
    }
    EXPECT_EQ(Contado::vivos, 0);
}

TEST(ObjectList, IndexErrorNamesTheIndex)
{
    ObjectList<int> lista;
    try {
        lista.Items(3);
        FAIL() << "no exception";
    } catch (const EListError &e) {
        // The message carries the bad index in parentheses.
        EXPECT_STREQ(e.what(), "Índice de lista fora dos limites (3)");
    }
}

} // namespace
} // namespace fiscal
