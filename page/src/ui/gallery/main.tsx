// The development gallery of every control; served by the development server only, never built
// into the release page.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { PC_WORDS } from '../keys/system-words';
import { KitProvider } from '../kit-context';
import { ToastHost } from '../toast/ToastHost';
import '../styles/kit.css';
import './gallery.css';
import { Gallery } from './Gallery';

const params = new URLSearchParams(location.search);
const root = document.documentElement;
root.setAttribute('data-theme', params.get('theme') === 'dark' ? 'dark' : 'light');
root.setAttribute('data-accent', params.get('accent') ?? 'gilt');
root.style.colorScheme = root.getAttribute('data-theme')!;

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <KitProvider keyStyle="pc" words={PC_WORDS}>
      <ToastHost>
        <Gallery />
      </ToastHost>
    </KitProvider>
  </StrictMode>,
);
