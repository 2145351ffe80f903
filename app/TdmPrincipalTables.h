#pragma once

#include "app/TdmPrincipalSettings.h"
#include "dataplatform/TCorvaleConnection.h"
#include "dataplatform/TCorvaleView.h"
#include "platform/MemTable.h"

#include <string>

namespace app
{

// The main data module's connection to the data service, its fourteen server-filled views,
// its two local tables and the offline copies of five views. The views and tables are open
// and empty from the start; callers set a view's parameters and reload it.
class TdmPrincipalTables : public TdmPrincipalSettings
{
public:
    TdmPrincipalTables();

    dataplatform::TCorvaleConnection Connection;

    dataplatform::TCorvaleView rvUser;
    dataplatform::TCorvaleView rvCD;
    dataplatform::TCorvaleView rvEmitente;
    dataplatform::TCorvaleView rvProdutos;
    dataplatform::TCorvaleView rvPedidos;
    dataplatform::TCorvaleView rvPedidosItens;
    dataplatform::TCorvaleView rvProduto;
    dataplatform::TCorvaleView rvVendedores;
    dataplatform::TCorvaleView rvCidades;
    dataplatform::TCorvaleView rvClienteNFCe;
    dataplatform::TCorvaleView rvCartaoCredenciadora;
    dataplatform::TCorvaleView rvCartaoBandeira;
    dataplatform::TCorvaleView rvDFeConfig;
    dataplatform::TCorvaleView rvCliente;

    // The month's NFC-e; "DataHora", not shown, keeps the time of day that "Emissao" leaves out.
    platform::MemTable tbNFCe;
    platform::MemTable tbEventos;

    // Offline copies, beside the executable.
    static constexpr const char *ProdutosFile = "produtos.dat";
    static constexpr const char *EmitenteFile = "Emitente.dat";
    static constexpr const char *VendedoresFile = "Vendedores.dat";
    static constexpr const char *CrtCredenciadoraFile = "CrtCredenciadora.dat";
    static constexpr const char *CrtBandeiraFile = "CrtBandeira.dat";
    static std::string offlineCopyPath(const std::string &fileName);

    // Reloads the view and writes its offline copy only when the reload brought the rows: a
    // failed reload leaves the last good copy in place. The copy replaces the old file whole; one
    // that cannot be written is reported and the rows loaded stay (the result is still true).
    bool ReloadAndSave(dataplatform::TCorvaleView &view, const std::string &fileName);

    // The order link (dsPedidos): while it is enabled, every move or change of rvPedidos
    // filters rvPedidosItens to the current order's items. Disabled at creation.
    void SetPedidosLinkEnabled(bool enabled);
    bool PedidosLinkEnabled() const { return FPedidosLinkEnabled; }
    void dsPedidosDataChange();

    bool dataServiceConnected() const override { return Connection.Connected(); }

protected:
    void connectDataService(const std::string &url) override;

private:
    bool FPedidosLinkEnabled = false;
};

} // namespace app
