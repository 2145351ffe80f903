"""Shared state of the simulator: tables, issued documents, request log, forced outcomes."""

import copy
import datetime
import json
import os
import shutil
import threading

BRT = datetime.timezone(datetime.timedelta(hours=-3))


class SimState:
    def __init__(self, seed_path, files_dir):
        self.lock = threading.RLock()
        self.seed_path = seed_path
        self.files_dir = files_dir
        self.seed = {}
        self.tables = {}
        self.schemas = {}
        self.documents = {}  # access key -> document record
        self.numbers = {}  # (issuer CNPJ, series, number) -> access key of the NFC-e that took it
        self.mails = []
        self.log = []
        self.seq = 0
        self.forced = []
        self.nc_seen = {}
        self.clock = None  # fixed emission time (datetime, BRT) or None for the wall clock
        self.clock_offset = 0  # seconds added to the wall clock
        self.in_process = set()  # (cnpj, serie, number) of jobs still being processed
        self.list_calls = 0
        self.protocol_seq = 0
        self.reseed()

    # --- seed -------------------------------------------------------------------------

    def reseed(self, seed=None, seed_path=None):
        with self.lock:
            if seed_path:
                self.seed_path = seed_path
            if seed is None:
                with open(self.seed_path, encoding="utf-8") as f:
                    seed = json.load(f)
            self.seed = seed
            self.tables = copy.deepcopy(seed.get("tables", {}))
            self.schemas = {}
            for db, models in self.tables.items():
                for model, rows in models.items():
                    self.schemas[(db, model)] = self._schema_of(rows, seed.get("schemas", {}).get(model))
            self.documents = {}
            self.numbers = {}
            self.mails = []
            self.log = []
            self.seq = 0
            self.forced = []
            self.nc_seen = {}
            self.clock = None
            self.clock_offset = 0
            self.in_process = set()
            self.list_calls = 0
            self.protocol_seq = 0
            if os.path.isdir(self.files_dir):
                shutil.rmtree(self.files_dir)
            os.makedirs(self.files_dir, exist_ok=True)

    @staticmethod
    def _schema_of(rows, declared):
        # A model's keys and their kinds come from its first seed row (or an explicit
        # "schemas" entry for a model seeded empty), so a record always carries the same keys.
        if declared:
            return dict(declared)
        if not rows:
            return {"id": "int"}
        schema = {}
        for k, v in rows[0].items():
            if isinstance(v, bool):
                schema[k] = "bool"
            elif isinstance(v, int):
                schema[k] = "int"
            elif isinstance(v, float):
                schema[k] = "float"
            else:
                schema[k] = "text"
        return schema

    def store_db(self):
        return self.seed.get("store", "lojanova")

    # --- time -------------------------------------------------------------------------

    def now(self):
        with self.lock:
            if self.clock is not None:
                return self.clock
            offset = self.clock_offset
        return (datetime.datetime.now(BRT) + datetime.timedelta(seconds=offset)).replace(microsecond=0)

    def next_protocol_seq(self):
        with self.lock:
            self.protocol_seq += 1
            return self.protocol_seq

    # --- log --------------------------------------------------------------------------

    def add_log(self, entry):
        with self.lock:
            self.seq += 1
            entry["seq"] = self.seq
            self.log.append(entry)
            return entry

    def record_nc(self, user, nc, method, route):
        with self.lock:
            self.nc_seen.setdefault(user, []).append(nc)

    # --- forced outcomes --------------------------------------------------------------

    def queue_forced(self, outcome):
        with self.lock:
            item = dict(outcome)
            item.setdefault("times", 1)
            self.forced.append(item)

    def take_forced(self, service, descriptor):
        """The first queued outcome for this service whose "match" is part of descriptor."""
        with self.lock:
            for i, item in enumerate(self.forced):
                if item.get("service") != service:
                    continue
                match = item.get("match")
                if match and match not in descriptor:
                    continue
                item["times"] -= 1
                if item["times"] <= 0:
                    del self.forced[i]
                return dict(item)
        return None
