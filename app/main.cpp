#include <cstdio>

int main()
{
    std::puts("pdv: ponto de venda ainda sem janelas; nada a fazer.");
    return 0;
}
