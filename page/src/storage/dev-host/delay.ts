/**
 * Answers on a later task through a fresh message channel. No wall-clock timer: browsers slow
 * timers in background tabs to about a second, and tests drive hidden pages.
 */
export function delay<T>(value: T): Promise<T> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve(value);
    };
    channel.port2.postMessage(null);
    channel.port2.close();
  });
}
