import os
from typing import Literal, Optional, Sequence, Union

import dask.dataframe
import pandas

PathLike = Union[str, os.PathLike[str]]
Operands = Union[PathLike, Sequence[PathLike]]
Form = Literal["asc", "nvf", "json"]

def expand(paths_or_globs: Operands) -> list[str]: ...
def read_table(paths_or_globs: Operands, record_type: str, partition_bytes: int = ...,
               files_per_partition: Optional[int] = None, errors: Literal["raise", "skip"] = "raise",
               scaled: bool = True) -> dask.dataframe.DataFrame: ...
def plan(files: Sequence[PathLike], to: Optional[Form] = "asc", outdir: Optional[PathLike] = None,
         from_: Optional[Form] = None) -> list[tuple[str, str, str]]: ...
def convert_one(source: PathLike, to: Optional[Form] = "asc", outdir: Optional[PathLike] = None, force: bool = False,
                update: bool = False, from_: Optional[Form] = None) -> dict[str, Optional[str]]: ...
def convert(paths_or_globs: Operands, to: Optional[Form] = "asc", outdir: Optional[PathLike] = None,
            npartitions: Optional[int] = None, force: bool = False, update: bool = False,
            from_: Optional[Form] = None) -> pandas.DataFrame: ...
