import { createRoot } from 'react-dom/client';

function App() {
  return <main data-testid="app-root">Vorlandine</main>;
}

const root = document.getElementById('root');
if (root) createRoot(root).render(<App />);
