import datetime
import os
from typing import Any, Dict, Iterator, List, Mapping, NamedTuple, Optional, TypedDict, Union

__version__: str

_Snapshot = Union[Mapping[str, Any], str, os.PathLike[str]]

class Error(Exception): ...
class UsageError(Error, ValueError): ...
class SnapshotError(UsageError): ...

class ReadBackError(Error):
    values: Dict[str, int]
    def __init__(self, message: str, values: Dict[str, int]) -> None: ...

class FieldValue(NamedTuple):
    number: int
    text: Optional[str]

class Difference(NamedTuple):
    field: str
    a: FieldValue
    b: FieldValue

class Change(NamedTuple):
    field: str
    before: FieldValue
    after: FieldValue

class Adapter(NamedTuple):
    name: str
    node: Optional[str]
    adapter: str
    usb: bool

# A reading's parts, as the tool's JSON has them; None where a read failed.
class _Fields:
    def as_dict(self) -> Dict[str, Any]: ...

class Measurement(_Fields):
    raw: Optional[int]
    active: Optional[int]

class _Resistance(Measurement):
    microamps: Optional[float]

class _Voltage(Measurement):
    volts_running: Optional[float]
    volts_legacy: Optional[float]

class _Current(Measurement):
    milliamps_running: Optional[float]
    milliamps_classification: Optional[float]

class _Temperature(Measurement):
    degrees_c: Optional[float]

class _Power(_Fields):
    watts: Optional[float]

class Global(_Fields):
    tsd_fault: Optional[int]
    ac_high: Optional[int]
    ac_low: Optional[int]
    uv_ov_faults_disable: Optional[int]
    all_ports_disable: Optional[int]
    software_reset: Optional[int]
    tsd_test: Optional[int]
    discovery_halt: Optional[int]
    discovery_timers_disable: Optional[int]
    por_disable: Optional[int]
    dc_disconnect_timer_disable: Optional[int]
    ted_timer_disable: Optional[int]

class Port(_Fields):
    port: int
    function: Optional[str]
    function_code: Optional[int]
    detect_status: Optional[str]
    detect_status_code: Optional[int]
    power_class: Optional[str]
    power_class_code: Optional[int]
    fault: Optional[str]
    fault_code: Optional[int]
    discovery_fail: Optional[int]
    function_done: Optional[int]
    port_fault: Optional[int]
    a_to_d_active: Optional[int]
    discovery_fault_disable: Optional[int]
    disconnect_disable: Optional[int]
    port_disable: Optional[int]
    a_to_d_start: Optional[int]
    a_to_d_abort: Optional[int]
    class_power_limit_enable: Optional[int]
    resistance: _Resistance
    voltage: _Voltage
    current: _Current
    temperature: _Temperature
    power: _Power

class RegisterValue(TypedDict):
    byte: int
    value: Optional[int]

class Reading:
    time: datetime.datetime
    address: int
    chip_id: Optional[int]
    revision: Optional[int]
    global_: Global
    ports: List[Port]
    registers: List[RegisterValue]
    failed_reads: List[int]
    def __init__(self, data: Dict[str, Any]) -> None: ...
    def port(self, number: int) -> Port: ...
    def as_dict(self) -> Dict[str, Any]: ...

_Scenario = Union[Mapping[str, Any], str, os.PathLike[str]]

class Bench:
    def plug(self, port: int, pd_class: Optional[int] = ..., watts: Optional[float] = ...,
             milliamps: Optional[float] = ..., device: str = ...,
             surge: Optional[Mapping[str, float]] = ...,
             leaves_after: Optional[float] = ...) -> Dict[str, Any]: ...
    def unplug(self, port: int) -> Dict[str, Any]: ...
    def short(self, port: int) -> Dict[str, Any]: ...
    def legacy(self, port: int, watts: Optional[float] = ...,
               milliamps: Optional[float] = ...) -> Dict[str, Any]: ...
    def bad_signature(self, port: int, too: str = ...) -> Dict[str, Any]: ...
    def supply(self, volts: float) -> Dict[str, Any]: ...
    def ambient(self, celsius: float) -> Dict[str, Any]: ...
    def bus(self, no_answer: Optional[bool] = ..., failing: Optional[Mapping[int, int]] = ...,
            loose_bits: Optional[Mapping[int, int]] = ..., hang_ms: Optional[int] = ...,
            transfer_ms: Optional[float] = ...) -> Dict[str, Any]: ...
    def clock(self, mode: str, step: Optional[float] = ...,
              factor: Optional[float] = ...) -> Dict[str, Any]: ...
    def advance(self, seconds: float) -> Dict[str, Any]: ...
    def reset(self) -> Dict[str, Any]: ...
    def start(self, scenario: _Scenario) -> Dict[str, Any]: ...
    def show(self) -> Dict[str, Any]: ...

class Module:
    @property
    def bench(self) -> Bench: ...
    @property
    def closed(self) -> bool: ...
    @property
    def adapter(self) -> str: ...
    @property
    def address(self) -> int: ...
    def close(self) -> None: ...
    def __enter__(self) -> Module: ...
    def __exit__(self, *exc: object) -> None: ...
    def read(self) -> Reading: ...
    def watch(self, interval: float = ..., count: Optional[int] = ...) -> Iterator[Reading]: ...
    def scan(self) -> List[int]: ...
    def read_register(self, n: int) -> int: ...
    def write_register(self, n: int, value: int) -> int: ...
    def set(self, fields: Mapping[str, Union[int, str, bool]]) -> Dict[str, int]: ...
    def dump(self) -> Dict[str, Any]: ...
    def restore(self, snapshot: _Snapshot, dry_run: bool = ..., force: bool = ...) -> List[Change]: ...
    def diff(self, snapshot: _Snapshot, all: bool = ...) -> List[Difference]: ...

def open(simulate: bool = ..., bus: Optional[Union[str, int]] = ..., hid: bool = ...,
         address: int = ..., trace: Optional[Union[str, os.PathLike[str]]] = ...,
         simulate_delay: float = ...) -> Module: ...
def scan(simulate: bool = ..., bus: Optional[Union[str, int]] = ..., hid: bool = ...) -> List[int]: ...
def list_adapters(simulate: bool = ..., hid: bool = ..., all: bool = ...) -> List[Adapter]: ...
def diff(a: _Snapshot, b: _Snapshot, all: bool = ...) -> List[Difference]: ...
