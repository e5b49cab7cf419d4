import os

@decorator
def greet(name: str) -> str:
    """Say hi."""
    return f"hi {name}" if name else None
